# Timing helpers the benchmark scripts source: wall time and peak memory of a
# command, and the median of several runs. Expects $python and $work set.

# One timed run: wall time (s, high resolution) and peak RSS (KiB) of the
# command (measured by GNU time, which runs it).
measure() {
  "$python" -c '
import subprocess, sys, time
rss_file = sys.argv[1]
start = time.perf_counter()
status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + sys.argv[2:],
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
wall = time.perf_counter() - start
if status.returncode != 0:
    sys.stderr.write(status.stderr.decode(errors="replace"))
    sys.exit(1)
print("%.4f %s" % (wall, open(rss_file).read().split()[-1]))
' "$work/rss" "$@"
}

# median wall time and the largest peak RSS over <runs> runs: stats_of <runs> command...
stats_of() {
  local n=$1; shift
  for _ in $(seq "$n"); do measure "$@" || return 1; done |
    sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%.4f %d\n", t[int((NR + 1) / 2)], m }'
}
