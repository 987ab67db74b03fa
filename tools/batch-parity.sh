#!/usr/bin/env bash
# Runs every flim-batch command on the real files and on generated ones with two builds and compares
# every output file, stdout and stderr byte for byte.
#   tools/batch-parity.sh BEFORE_BUILD AFTER_BUILD [TESTDATA_DIR]
# Each build folder holds src/flim-batch and tools/make-sdt. Exit status 0 when every run matches.
set -uo pipefail
before=${1:?usage: batch-parity.sh BEFORE_BUILD AFTER_BUILD [TESTDATA_DIR]}
after=${2:?usage: batch-parity.sh BEFORE_BUILD AFTER_BUILD [TESTDATA_DIR]}
testdata=${3:-$(dirname "$0")/../../shared/testdata}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data"

make=$before/tools/make-sdt
[[ -x $make ]] || make=$after/tools/make-sdt
[[ -x $make ]] || { echo "no tools/make-sdt in either build" >&2; exit 2; }
set -e
common=(--channels 64 --time-range 1.25e-8)
"$make" "$data/sample.sdt" --content sample --image 48x48 "${common[@]}"
"$make" "$data/reference.sdt" --content reference --curve "${common[@]}"
"$make" "$data/background.sdt" --content background --image 48x48 "${common[@]}"
"$make" "$data/wide.sdt" --content sample --image 32x32 --count-bits 32 --peak 200000 "${common[@]}"
"$make" "$data/wide16.sdt" --content sample --image 32x32 --count-bits 32 "${common[@]}"
"$make" "$data/increment.sdt" --content sample --image 32x32 --increment 3 "${common[@]}"
"$make" "$data/wideinc.sdt" --content sample --image 32x32 --count-bits 32 --increment 2 --peak 300000 "${common[@]}"
"$make" "$data/odd.sdt" --content sample --image 20x20 --odd-length "${common[@]}"
"$make" "$data/zip.sdt" --content sample --image 48x48 --zip "${common[@]}"
"$make" "$data/blocks.sdt" --content sample --image 24x24 --blocks 3 "${common[@]}"
"$make" "$data/overflow.sdt" --content sample --image 8x8 --count-bits 32 "${common[@]}"
# pixels 5 and 9 of 32-bit counts summing past 2^31 - 1
python3 - "$data/overflow.sdt" <<'PY'
import struct, sys
path = sys.argv[1]
b = bytearray(open(path, 'rb').read())
header = struct.unpack_from('<i', b, 14)[0]
data = struct.unpack_from('<i', b, header + 2)[0]
for pixel in (5, 9):
    for channel in (0, 1):
        struct.pack_into('<I', b, data + (pixel * 64 + channel) * 4, 0x80000000)
open(path, 'wb').write(b)
PY
"$make" "$data/big.sdt" --content sample --image 128x128 --channels 256 --time-range 1.25e-8
"$make" "$data/oblong.sdt" --content sample --image 12x10 "${common[@]}"
"$make" "$data/partial.sdt" --content sample --image 10x10 --odd-length --increment 2 "${common[@]}"
cat >"$data/region.geojson" <<'EOF'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[2,2],[14,3],[9,15],[2,2]]]}}]}
EOF

set +e

samples=("$data"/sample.sdt "$data"/wide.sdt "$data"/wide16.sdt "$data"/increment.sdt "$data"/wideinc.sdt
  "$data"/odd.sdt "$data"/zip.sdt "$data"/overflow.sdt "$data"/big.sdt "$data"/partial.sdt "$data"/oblong.sdt)
for f in image64_uint16 curve4096_uint16 curve4096_uint32 image256_zip three_blocks_1024; do
  [[ -f $testdata/$f.sdt ]] && samples+=("$testdata/$f.sdt")
done
ref=$data/reference.sdt
bg=$data/background.sdt
region=$data/region.geojson

runs=()
add() { runs+=("$*"); }
for s in "${samples[@]}"; do
  add intensity "$s" -o OUT/i.tiff
  add intensity "$s" --mode peak -o OUT/i.tiff
  add save "$s" --select portion:0.3 -o OUT/s.qor
  add save "$s" --select portion:0.6 --mode peak -o OUT/s.qor
  add save "$s" --select all --background "$bg" -o OUT/s.qor
  add save "$s" --select portion:0.2 --scatter "$ref" -o OUT/s.qor
  add save "$s" --select portion:0.2 --reference "$ref" --lifetime 2.5 -o OUT/s.qor
  add save "$s" -o OUT/s.qor
  add pixels "$s" --select portion:0.5 -o OUT/p.txt
  add pixels "$s" --select pixels:0,5,100,99999 -o OUT/p.txt
  add pixels "$s" --select pixels:0,3,7 --select portion:0.9 -o OUT/p.txt
  add pixels "$s" --select portion:0.7 --format csv -o OUT/p.csv
  add pixels "$s" --select all --within region:"$region" -o OUT/p.txt
  add pixels "$s" --select region:"$region" --mode peak --format csv -o OUT/p.csv
  add sum "$s" --select all -o OUT/sum.txt
  add sum "$s" --select portion:0.5 --bg 3 --bg 1.5 -o OUT/sum.txt
  add sum "$s" --select portion:0.4 --matlab -o OUT/sum
  add sum "$s" --select portion:0.4 --mode peak --format csv -o OUT/sum.csv
  for p in -0.5 0 1e-9 0.05 0.31 0.77 0.999 1 2; do
    add sum "$s" --select portion:$p -o OUT/sum.txt
    add sum "$s" --select portion:$p --mode peak --format csv -o OUT/sum.csv
  done
  add sum "$s" --select portion:0.4 --select portion:0.6 -o OUT/sum.txt
  add sum "$s" --select portion:0.4 --within region:"$region" -o OUT/sum.txt
  add sum "$s" --select phasor:0.5,0.3,0.3 -o OUT/sum.txt
  add sum "$s" --select portion:0.1 --within phasor:0.5,0.3,0.4 -o OUT/sum.txt
  add ref "$s" "$ref" --select portion:0.3 -o OUT/ref.txt
  add ref "$s" "$bg" --select portion:0.3 --mode peak --format csv -o OUT/ref.csv
  add bg "$s" "$bg" --select region:"$region" -o OUT/bg.txt
  add bg "$s" "$bg" --select portion:0.5 --matlab -o OUT/bg
  add phasor "$s" -o OUT/ph.csv
  add phasor "$s" --format tiff -o OUT/ph.tiff
  add phasor "$s" --scatter "$ref" --bin 1 -o OUT/ph.csv
  add save "$s" --select phasor:0.6,0.4,0.3 --within portion:0.2 -o OUT/s.qor
done
for b in 1 2 3; do
  add save "$data/blocks.sdt" --block $b --select portion:0.4 -o OUT/s.qor
  add pixels "$data/blocks.sdt" --block $b --select portion:0.4 -o OUT/p.txt
  add sum "$data/blocks.sdt" --block $b --select all -o OUT/sum.txt
  add intensity "$data/blocks.sdt" --block $b -o OUT/i.tiff
done
add sum "${samples[@]}" --select portion:0.5 -j 4 -o OUT/{name}.txt
add save "${samples[@]}" --select portion:0.5 -j 3 -o OUT/{name}.qor
add pixels "${samples[@]}" --select portion:0.8 -j 1 -o OUT/{name}.txt
add intensity "${samples[@]}" -j 5 -o OUT/{name}.tiff
add save "$data/blocks.sdt" --block 4 --select all -o OUT/s.qor
add save "$data/missing.sdt" --select all -o OUT/s.qor

failed=0
n=0
for run in "${runs[@]}"; do
  n=$((n + 1))
  for side in before after; do
    out=$work/$side
    rm -rf "$out" && mkdir -p "$out"
    build=$before
    [[ $side == after ]] && build=$after
    read -r -a words <<<"${run//OUT/$out}"
    "$build/src/flim-batch" "${words[@]}" >"$work/$side.stdout" 2>"$work/$side.stderr"
    echo "exit $?" >>"$work/$side.stdout"
    sed -i "s#$out#OUT#g" "$work/$side.stderr" "$work/$side.stdout"
    # files at once report in the order they end
    [[ $run == *" -j "* ]] && sort -o "$work/$side.stderr" "$work/$side.stderr"
  done
  same=1
  cmp -s "$work/before.stdout" "$work/after.stdout" || same=0
  cmp -s "$work/before.stderr" "$work/after.stderr" || same=0
  diff -rq "$work/before" "$work/after" >/dev/null || same=0
  if [[ $same == 0 ]]; then
    failed=$((failed + 1))
    echo "DIFFERS: $run"
    diff "$work/before.stderr" "$work/after.stderr" | head -5
    diff -rq "$work/before" "$work/after" | head -5
  fi
done
echo "$n runs, $failed differ"
[[ $failed == 0 ]]
