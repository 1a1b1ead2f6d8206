#!/usr/bin/env python3
"""Prints the state of a Slurm job for Snakemake: running, success or failed.

Asks the controller first (it knows recent jobs), then the accounting
database (it keeps finished ones, where a site runs one)."""
import subprocess
import sys
import time

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED",
           "REQUEUE_FED", "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "STOPPED",
           "RESV_DEL_HOLD"}


def controller_state(job):
    r = subprocess.run(["scontrol", "-o", "show", "job", job], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    for field in r.stdout.split():
        if field.startswith("JobState="):
            return field.split("=", 1)[1]
    return None


def accounting_state(job):
    r = subprocess.run(["sacct", "-n", "-P", "-X", "-o", "State", "-j", job],
                       capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout.strip():
        return None
    # "CANCELLED by 1000" and the like.
    return r.stdout.split()[0]


def main():
    # sbatch --parsable prints "id" or "id;cluster".
    job = sys.argv[1].split(";")[0]
    for attempt in range(5):
        state = controller_state(job) or accounting_state(job)
        if state:
            break
        time.sleep(2 * (attempt + 1))
    if state is None:
        print(f"status.py: Slurm knows no job {job}", file=sys.stderr)
        print("failed")
    elif state == "COMPLETED":
        print("success")
    elif state in RUNNING:
        print("running")
    else:
        print("failed")


main()
