#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz for the given seconds, each on a
# scratch copy of its corpus, and prints how many inputs each ran and whether
# it found anything. By default all run at once at low priority (a quick
# look); with --alone one after another, each with the machine to itself.
#   bash scripts/fuzz-all.sh [--alone] [SECONDS] [BUILD_DIR] [NAME...]
set -uo pipefail
alone=0
if [ "${1:-}" = "--alone" ]; then
  alone=1
  shift
fi
secs="${1:-600}"
bin="${2:-build/fuzz}/bin"
shift 2 2>/dev/null || shift $#
cd "$(dirname "$0")/.."
work=$(mktemp -d)
targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("$bin/fuzz_$name"); done
else
  targets=("$bin"/fuzz_*)
fi
run() {
  local f="$1" name
  name=$(basename "$f" | sed 's/^fuzz_//')
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  cp -r "fuzz/corpus/$name/." "$work/$name/corpus/" 2>/dev/null
  nice -n "$2" "$f" "$work/$name/corpus" -max_total_time="$secs" -timeout=10 \
    -artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 \
    > "$work/$name/log" 2>&1
}
failed=0
if [ $alone = 1 ]; then
  for f in "${targets[@]}"; do
    run "$f" 0 || failed=1
    name=$(basename "$f" | sed 's/^fuzz_//')
    echo "$name: done at $(date -u +%H:%M:%S)"
  done
else
  pids=()
  for f in "${targets[@]}"; do
    run "$f" 19 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
fi
for d in "$work"/*/; do
  name=$(basename "$d")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$d/log" | grep -o '[0-9]*$')
  found=$(ls "$d/artifacts" | head -n 3 | tr '\n' ' ')
  echo "$name: ${runs:-?} runs${found:+, found: $found}"
done
echo "logs and findings: $work"
exit $failed
