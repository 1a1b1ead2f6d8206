#!/usr/bin/env bash
# The workflow submitted through the Slurm profile (workflow/profiles/slurm)
# to a one-node cluster started for the test on this machine: munged,
# slurmctld and slurmd with their key, configuration, state and logs in a
# temporary folder. Its results (on the cluster road: kmercount, countplan,
# olappair and olapmerge jobs) must equal olaprun -shards's; a job that
# Slurm cancels must stop the run (not leave it waiting), and the rerun must
# go on from the finished jobs; a changed setting runs its jobs again, and a
# finished run submits nothing; a job that declines the data says in its
# log what to set.
# Usage: slurm_test.sh BIN_DIR. Exit status 77 (skipped), with the reason,
# where such a cluster cannot be started here.
set -euo pipefail
bin=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
snakefile=$repo/workflow/Snakefile
profile=$repo/workflow/profiles/slurm
PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v snakemake >/dev/null ||
  skip "snakemake is not installed (bash scripts/install-deps.sh --workflow installs it)"
for p in munged slurmctld slurmd sbatch scontrol squeue scancel sinfo; do
  command -v "$p" >/dev/null ||
    skip "$p is not installed (bash scripts/install-deps.sh --workflow installs slurm-wlm and munge)"
done
[[ $(id -u) == 0 ]] || skip "slurmd must run as root to start jobs as their user; this test runs as $(id -un)"

tmp=$(mktemp -d)
# munged refuses a socket in a folder that others cannot enter.
chmod 755 "$tmp"
cluster=$tmp/cluster
mkdir -p "$cluster"/{key,sock,state,spool,log}
chmod 700 "$cluster/key"

stop_cluster() {
  local f pid
  for f in slurmd slurmctld munged; do
    [[ -s $cluster/$f.pid ]] || continue
    pid=$(cat "$cluster/$f.pid")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
trap 'stop_cluster; rm -rf "$tmp"' EXIT

# The cluster's last words, for a skip or a failure.
cluster_log() {
  tail -n 5 "$cluster"/log/*.log 2>/dev/null | sed 's/^/  /'
}

dd if=/dev/urandom of="$cluster/key/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$cluster/key/munge.key"
munged --socket="$cluster/sock/munge.socket" --key-file="$cluster/key/munge.key" \
  --pid-file="$cluster/munged.pid" --log-file="$cluster/log/munged.log" \
  --seed-file="$cluster/key/munged.seed" ||
  skip "munged does not start here: $(tail -n 1 "$cluster/log/munged.log" 2>/dev/null)"

read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
host=$(hostname -s)
mem=$(awk '/MemTotal/ {print int($2 / 1024 / 2)}' /proc/meminfo)
export SLURM_CONF=$cluster/slurm.conf
# No cgroups, accounting or MPI: process tracking by the process table.
cat >"$SLURM_CONF" <<EOF
ClusterName=olapkittest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$cluster/sock/munge.socket
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$mem State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -f "$SLURM_CONF" || skip "slurmctld does not start here:
$(cluster_log)"
slurmd -f "$SLURM_CONF" || skip "slurmd does not start here:
$(cluster_log)"
ready=0
for _ in $(seq 60); do
  if [[ $(sinfo -h -o %T 2>/dev/null) == idle ]]; then ready=1; break; fi
  sleep 1
done
((ready)) || skip "the one-node cluster did not come up within a minute:
$(cluster_log)"
# A trivial job, watched closely (sbatch --wait looks only every few seconds).
probe=$(sbatch --parsable --output=/dev/null --wrap true 2>&1) ||
  skip "a trivial job cannot be submitted to the one-node cluster ($probe):
$(cluster_log)"
state=
for _ in $(seq 600); do
  state=$(scontrol -o show job "$probe" 2>/dev/null | sed -nE 's/.*JobState=([A-Z_]+).*/\1/p')
  [[ $state == PENDING || $state == CONFIGURING || $state == RUNNING || $state == COMPLETING || -z $state ]] || break
  sleep 0.2
done
case $state in
  COMPLETED) ;;
  PENDING | CONFIGURING | RUNNING | COMPLETING | "")
    skip "a trivial job does not finish on the one-node cluster (job $probe still ${state:-unknown to the controller} after 2 minutes):
$(cluster_log)" ;;
  *) skip "a trivial job does not run on the one-node cluster (job $probe ended $state):
$(cluster_log)" ;;
esac
echo "one-node Slurm cluster up (controller port $ctld_port)"

python3 "$repo/tests/workflow/make_reads.py" "$tmp/a.fq" "$tmp/b.fq.gz" 11
run=$tmp/run
mkdir -p "$run/ref" "$run/bin"
"$bin/olaprun" -input "$tmp/a.fq" -input "$tmp/b.fq.gz" -fpre "$run/ref/" -revcomp 1 -j 4 \
  -shards 4 -keep 1 >"$run/olaprun.log" 2>&1 || { cat "$run/olaprun.log"; fail "olaprun failed"; }

# Partition 1's olappair waits, telling its Slurm job id, while the marker
# exists.
for p in "$bin"/*; do ln -s "$p" "$run/bin/"; done
rm "$run/bin/olappair"
cat >"$run/bin/olappair" <<EOF
#!/usr/bin/env bash
if [[ -e "$run/hold-shard-1" && " \$* " == *" -fsuf partition1 "* ]]; then
  echo "\${SLURM_JOB_ID:-none}" >"$run/shard-1-job"
  sleep 600
fi
exec "$bin/olappair" "\$@"
EOF
chmod +x "$run/bin/olappair"
cat >"$run/cfg.yaml" <<EOF
inputs: ["$tmp/a.fq", "$tmp/b.fq.gz"]
fpre: out/
work: work/
revcomp: true
partitions: 3
shards: 4
bin: $run/bin
EOF
# Snakemake 7 asks for its cluster jobs' states every 10 s, with CI=true
# every second: the same runs, sooner.
submit() {
  (cd "$run" && CI=true timeout 600 snakemake -s "$snakefile" --configfile cfg.yaml --profile "$profile" \
    --latency-wait 10 --jobs 8 "$@")
}

# A job that Slurm cancels ends the run with a failure.
touch "$run/hold-shard-1"
submit --restart-times 0 >"$run/first.log" 2>&1 &
first=$!
for _ in $(seq 300); do
  [[ -s $run/shard-1-job ]] && break
  kill -0 $first 2>/dev/null || break
  sleep 0.5
done
[[ -s $run/shard-1-job ]] || { cat "$run/first.log"; cluster_log; fail "partition 1's pair job never started"; }
job=$(cat "$run/shard-1-job")
[[ $job =~ ^[0-9]+$ ]] || fail "partition 1 did not run as a Slurm job (job id \"$job\")"
scancel "$job"
if wait $first; then fail "the run with a cancelled job succeeded"; fi
grep -q "Error in rule olappair" "$run/first.log" || { cat "$run/first.log"; fail "the cancelled job was not reported"; }
[[ ! -e $run/out/neighbors_overlaps.list ]] || fail "a result appeared after a cancelled job"
[[ -e $run/work/plan.txt && -e $run/work/skipped.kmers ]] || fail "the finished steps were lost"
echo "ok: Slurm job $job cancelled: the run stopped with an error, no result"

# The rerun goes on from the finished jobs, every job through Slurm.
rm "$run/hold-shard-1"
unfinished=0
for ((p = 0; p < 3; ++p)); do
  [[ -e $run/work/neighbors_partition${p}_range0.list ]] || unfinished=$((unfinished + 1))
done
empty_record=
[[ -e $run/work/unstored_none.keys ]] || empty_record=" unstored_none=1"
submit >"$run/second.log" 2>&1 || { cat "$run/second.log"; cluster_log; fail "the rerun through Slurm failed"; }
rerun=$(sed -nE 's/^(local)?(rule|checkpoint) ([a-z_]+):$/\3/p' "$run/second.log" | sort | uniq -c |
  awk '{print $2 "=" $1}' | tr '\n' ' ')
[[ $rerun == "all=1 dump=2 join=1 olapmerge=4 olappair=$unfinished$empty_record " ]] || fail "the rerun ran $rerun"
cmp "$run/ref/"olaprun-work.*/plan.txt "$run/work/plan.txt" || fail "the plan differs from olaprun's"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$run/ref/$f" "$run/out/$f" || fail "$f differs from olaprun's"
done
submitted=$(grep -c "Submitted job .* with external jobid" "$run/first.log" "$run/second.log" |
  awk -F: '{n += $2} END {print n}')
completed=$(squeue -h -t COMPLETED -o %j | grep -c '^olapkit-' || true)
((completed >= 6)) || fail "only $completed workflow jobs completed in Slurm"
echo "ok: through Slurm ($submitted submissions, $completed jobs completed), the rerun ran $rerun; results equal olaprun's"

# A changed setting: every job it changes through Slurm (all of them here,
# the intermediates being gone), olaprun's results with it.
"$bin/olaprun" -input "$tmp/a.fq" -input "$tmp/b.fq.gz" -fpre "$run/ref/h60-" -h 60 -revcomp 1 -j 4 \
  -shards 4 >"$run/olaprun60.log" 2>&1 || { cat "$run/olaprun60.log"; fail "olaprun -h 60 failed"; }
submit --config h=60 >"$run/third.log" 2>&1 || { cat "$run/third.log"; cluster_log; fail "the run with h=60 failed"; }
ran=$(sed -nE 's/^(local)?(rule|checkpoint) ([a-z_]+):$/\3/p' "$run/third.log" | sort | uniq -c |
  awk '{print $2 "=" $1}' | tr '\n' ' ')
[[ $ran == "all=1 countplan=1 dump=2 join=1 kmercount=3 lengths=1 olapmerge=4 olappair=3 readpack=1 settings=1 unstored_none=1 " ]] ||
  fail "with h=60 the run ran $ran"
for f in neighbors_overlaps.list overlaps.paf overlaps.summary.txt; do
  cmp "$run/ref/h60-$f" "$run/out/$f" || fail "with h=60 $f differs from olaprun's"
done
# Then, finished, it has nothing to do: nothing is submitted again and the
# results stay as they are.
results() { find "$run/out" -type f -printf '%p %T@ %s\n' | sort; }
before=$(results)
submit -n --config h=60 >"$run/dry.log" 2>&1 || { cat "$run/dry.log"; fail "the dry run after the finished run failed"; }
grep -q "^Nothing to be done" "$run/dry.log" || { cat "$run/dry.log"; fail "a finished run has jobs to do"; }
submit --config h=60 >"$run/fourth.log" 2>&1 || { cat "$run/fourth.log"; fail "the run after the finished run failed"; }
if grep -q "Submitted job" "$run/fourth.log"; then fail "a finished run submitted jobs again"; fi
[[ $(results) == "$before" ]] || fail "the run after the finished run touched the results"
echo "ok: with h=60 it ran $ran through Slurm, olaprun's results; then nothing more was submitted"

# Memory: each job asked Slurm for its rule's mem_mb, from its share.
asked=$(squeue -h -t all -n olapkit-olappair -o %m | sort -u | tr '\n' ' ')
[[ $asked =~ ^([0-9]+M\ )+$ ]] || fail "the pair jobs asked Slurm for \"$asked\", not their mem_mb"

# A job that declines the data: Snakemake reports the failed job and its log,
# which ends with the job's line and the key that takes the table files'
# road.
printf '@t1\nACGTTGCAAGGCTTAACCGTAGCA\n+\nIIIIIIIIIIIIIIIIIIIIIIII\n@t2\nCGTTGCAAGGCTTAACCGTAGCAT\n+\nIIIIIIIIIIIIIIIIIIIIIIII\n' >"$tmp/tiny.fq"
sed "s|^inputs: .*|inputs: [\"$tmp/tiny.fq\"]|; s|^bin: .*|bin: $bin|" "$run/cfg.yaml" >"$run/tiny.yaml"
if submit --configfile tiny.yaml --config h=20 work=tiny-work/ fpre=tiny-out/ >"$run/decline.log" 2>&1; then
  fail "the run whose countplan declines succeeded"
fi
grep -q "Error in rule countplan" "$run/decline.log" || { cat "$run/decline.log"; fail "the declining job was not reported"; }
[[ $(tail -n 1 "$run/tiny-work/logs/countplan.log") == "olapkit workflow: countplan: "*"; set table_files: true in the config to take the k-mer table files' road" ]] ||
  { cat "$run/tiny-work/logs/countplan.log"; fail "the declining job's log does not say what to set"; }
submit --configfile tiny.yaml --config h=20 work=tiny-work/ fpre=tiny-out/ table_files=true >"$run/tiny.log" 2>&1 ||
  { cat "$run/tiny.log"; fail "the run with table_files: true failed"; }
[[ -s $run/tiny-out/neighbors_overlaps.list ]] || fail "the table files' road gave no list"
echo "ok: a job that declines says in its log to set table_files: true; with it the run goes on (pair jobs asked for $asked)"
