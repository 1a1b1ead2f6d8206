#!/usr/bin/env python3
"""make_reads.py OUT.fq OUT2.fq.gz SEED: reads cut from a random genome.

About 30x of a 20 kb genome in 100-base reads from both strands, with
substitutions, an N now and then and a repeat copied into the genome, split
over a plain and a gzip FASTQ file, so the workflow packs several inputs."""
import gzip
import random
import sys

out1, out2, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(seed)
genome = [rng.choice("ACGT") for _ in range(20000)]
repeat = genome[1000:1400]
for at in (6000, 13000):
    genome[at:at + len(repeat)] = repeat
genome = "".join(genome)
comp = str.maketrans("ACGT", "TGCA")

records = []
for i in range(6000):
    length = rng.randint(80, 100)
    st = rng.randrange(len(genome) - length)
    read = list(genome[st:st + length])
    for j in range(length):
        r = rng.random()
        if r < 0.005:
            read[j] = rng.choice("ACGT")
        elif r < 0.006:
            read[j] = "N"
    read = "".join(read)
    if rng.random() < 0.5:
        read = read.translate(comp)[::-1]
    records.append(f"@r{i} pos={st}\n{read}\n+\n{'I' * length}\n")

half = len(records) // 2
with open(out1, "w") as f:
    f.writelines(records[:half])
with gzip.open(out2, "wt") as f:
    f.writelines(records[half:])
