#!/bin/bash
# One shard of an experiment per task of a Slurm job array: every task takes the files of its shard of
# plates.txt (sorted by path, file k goes to shard k mod N + 1), and a run again skips what is done.
#SBATCH --array=1-10
#SBATCH --cpus-per-task=8
#SBATCH --mem=8G
set -euo pipefail
flim-batch save --files-from plates.txt --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --skip-existing --select portion:0.7 -j 8 -o results/{name}.qor
