#!/usr/bin/env bash
# Times veilscript-cli against an OpenSSL pipeline doing the same work, in one run:
#   veilscript-cli encode --bytes -m aes256 --password-file F -a hex   (key derivation included)
#   openssl enc -aes-256-cbc -K ... -iv ... | basenc --base16 -w0
# on the same random file, both writing to a file beside it. Runs alternate, and the median of
# each side is compared; the tool's peak resident memory is taken from GNU time.
#
# Then plain text of the same size, encoded without a method, against iconv | basenc; and the fixed
# cost of one call on a short code, against basenc -d.
#
# Usage: bench/cli_bench.sh [path/to/veilscript-cli] [size in MiB, default 256] [runs, default 5]
set -euo pipefail

tool=${1:-}
size_mib=${2:-256}
runs=${3:-5}

if [[ -z $tool ]]; then
  tool=$(find "$(dirname "$0")/../build" -type f -name veilscript-cli -perm -u+x 2>/dev/null | head -n 1)
fi
if [[ -z $tool || ! -x $tool ]]; then
  echo "veilscript-cli not found; pass its path as the first argument" >&2
  exit 2
fi
for program in openssl basenc iconv /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "$program is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/veilscript-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

input=$work/input.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$input"
printf 'a benchmark password\n' >"$work/password"
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)

# Wall seconds, peak resident kilobytes and processor seconds (user + system, children included)
# of one command.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cat "$input" >/dev/null  # both sides start from the page cache
: >"$work/tool_seconds"
: >"$work/pipeline_seconds"
: >"$work/tool_cpu"
: >"$work/pipeline_cpu"
peak_kib=0
for ((run = 1; run <= runs; run++)); do
  read -r seconds kib cpu < <(measure "$tool" encode --bytes -m aes256 --password-file "$work/password" -a hex \
    -i "$input" -o "$work/tool_code")
  echo "$seconds" >>"$work/tool_seconds"
  echo "$cpu" >>"$work/tool_cpu"
  ((kib > peak_kib)) && peak_kib=$kib
  read -r seconds _ cpu < <(measure bash -c \
    "openssl enc -aes-256-cbc -K $key -iv $iv -in '$input' | basenc --base16 -w0 >'$work/pipeline_code'")
  echo "$seconds" >>"$work/pipeline_seconds"
  echo "$cpu" >>"$work/pipeline_cpu"
  rm -f "$work/tool_code" "$work/pipeline_code"
done

tool_median=$(median <"$work/tool_seconds")
pipeline_median=$(median <"$work/pipeline_seconds")
ratio=$(awk -v a="$tool_median" -v b="$pipeline_median" 'BEGIN { printf "%.2f", a / b }')
peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')

echo "input:            ${size_mib} MiB of random bytes, ${runs} runs each, medians"
echo "veilscript-cli:   ${tool_median} s   (runs: $(paste -sd' ' "$work/tool_seconds"); processor s: $(paste -sd' ' "$work/tool_cpu"))"
echo "openssl | basenc: ${pipeline_median} s   (runs: $(paste -sd' ' "$work/pipeline_seconds"); processor s: $(paste -sd' ' "$work/pipeline_cpu"))"
echo "ratio:            ${ratio}   (goal: at most 0.80)"
echo "peak memory:      ${peak_mib} MiB   (goal: under 64)"
echo "load average:     $(cut -d' ' -f1-3 /proc/loadavg)   (figures from a busy machine are not comparable)"

# Plain text, no method: UTF-8 to 8-bit text and symbols, against iconv into Latin-1 piped into
# basenc. Swedish prose, its å, ä and ö as the precomposed letters an editor saves; the tool also
# composes any letter and mark and makes each LF a CR LF, which iconv does not.
line='Det var en gång en liten flicka som bodde i ett rött hus vid sjön, och på vintern åkte hon skridskor på isen.'
line_bytes=$(($(printf '%s' "$line" | wc -c) + 1))
{ yes "$line" || true; } | head -n $((size_mib * 1024 * 1024 / line_bytes)) >"$work/text"
: >"$work/tool_text_seconds"
: >"$work/pipeline_text_seconds"
for ((run = 1; run <= runs; run++)); do
  read -r seconds _ _ < <(measure "$tool" encode -a hex -i "$work/text" -o "$work/tool_code")
  echo "$seconds" >>"$work/tool_text_seconds"
  read -r seconds _ _ < <(measure bash -c \
    "iconv -f UTF-8 -t ISO-8859-1 '$work/text' | basenc --base16 -w0 >'$work/pipeline_code'")
  echo "$seconds" >>"$work/pipeline_text_seconds"
  rm -f "$work/tool_code" "$work/pipeline_code"
done
tool_text_median=$(median <"$work/tool_text_seconds")
pipeline_text_median=$(median <"$work/pipeline_text_seconds")
echo "text:             ${size_mib} MiB of Swedish UTF-8, veilscript-cli encode ${tool_text_median} s," \
  "iconv | basenc ${pipeline_text_median} s, ratio" \
  "$(awk -v a="$tool_text_median" -v b="$pipeline_text_median" 'BEGIN { printf "%.2f", a / b }')"

# The fixed cost: a short plain code, as a script decodes one message per call, against basenc on
# the same file. Runs alternate; each side's total wall time over all its runs is compared.
short_runs=$((runs * 100))
printf '4142\n' >"$work/short_code"
wall_ns() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $((end - start))
}
tool_ns=0
basenc_ns=0
for ((run = 1; run <= short_runs; run++)); do
  tool_ns=$((tool_ns + $(wall_ns "$tool" decode -a hex -i "$work/short_code")))
  basenc_ns=$((basenc_ns + $(wall_ns basenc -d --base16 "$work/short_code")))
done
echo "short code:       veilscript-cli decode $(awk -v n="$tool_ns" -v r="$short_runs" 'BEGIN { printf "%.2f", n / r / 1e6 }') ms," \
  "basenc -d $(awk -v n="$basenc_ns" -v r="$short_runs" 'BEGIN { printf "%.2f", n / r / 1e6 }') ms per call" \
  "(${short_runs} calls each), ratio $(awk -v a="$tool_ns" -v b="$basenc_ns" 'BEGIN { printf "%.2f", a / b }')" \
  "(goal: at most 1.5)"
