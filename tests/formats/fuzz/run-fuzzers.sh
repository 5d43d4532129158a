#!/usr/bin/env bash
# Makes seed files with the peer programs and runs every fuzz target for the
# given number of seconds, two at a time. Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -u
build=${1:?build directory}
seconds=${2:-120}
work=$(mktemp -d /tmp/vev-fuzz-XXXXXX)
im=/usr/bin/convert-im6.q16
src=$work/src.ppm
$im -size 37x23 gradient:red-blue -depth 8 "$src"
mkdir -p "$work"/seeds/{Bmp,Pcx,Dcx,Ppm,Tga,Tiff,Png,Jpeg,Ico,Gif}
s=$work/seeds
$im "$src" bmp3:$s/Bmp/24.bmp; $im "$src" -colors 60 -type palette -compress rle bmp3:$s/Bmp/rle8.bmp
$im "$src" -monochrome bmp3:$s/Bmp/1.bmp; $im "$src" -define bmp:subtype=RGB565 bmp:$s/Bmp/565.bmp
ppmtobmp -os2 "$src" > $s/Bmp/os2.bmp; pnmquant 16 "$src" | ppmtobmp -bpp 4 > $s/Bmp/4.bmp
$im "$src" pcx:$s/Pcx/24.pcx; $im "$src" -colors 60 -type palette pcx:$s/Pcx/8.pcx
pnmquant 16 "$src" | ppmtopcx > $s/Pcx/planes.pcx; $im "$src" -monochrome pcx:$s/Pcx/1.pcx
cp "${VEV_TEST_DATA:-$(dirname "$0")/../../data}/formats/two-pages.dcx" $s/Dcx/
cp "$src" $s/Ppm/p6.ppm; pnmtoplainpnm "$src" > $s/Ppm/p3.ppm; ppmtopgm "$src" | pgmtopbm > $s/Ppm/p4.pbm
pamdepth 65535 "$src" > $s/Ppm/p6-16.ppm; ppmtopgm "$src" | pnmtoplainpnm > $s/Ppm/p2.pgm
ppmtotga -rgb "$src" > $s/Tga/rle.tga; pnmquant 60 "$src" | ppmtotga -cmap > $s/Tga/cmap.tga
ppmtotga -rgb -norle "$src" > $s/Tga/raw.tga; ppmtopgm "$src" | ppmtotga -mono > $s/Tga/grey.tga
$im "$src" -depth 8 -compress lzw $s/Tiff/lzw.tif; $im "$src" -monochrome -compress group4 $s/Tiff/g4.tif
tiffcp -t -w 16 -l 16 $s/Tiff/lzw.tif $s/Tiff/tiled.tif; tiffcp -c jpeg $s/Tiff/lzw.tif $s/Tiff/jpeg.tif
$im "$src" -colors 60 -type palette $s/Tiff/palette.tif; $im "$src" $s/Tiff/lzw.tif $s/Tiff/two-pages.tif
pnmtopng "$src" > $s/Png/rgb.png; pnmtopng -interlace "$src" > $s/Png/interlaced.png
ppmtopgm "$src" | pamdepth 3 | pnmtopng > $s/Png/grey2.png; pnmquant 16 "$src" | pnmtopng > $s/Png/p4.png
suite=$(dirname "$0")/../../../../shared/corpora/pngsuite/png
cp $suite/basn6a16.png $suite/bgwn6a08.png $suite/basi3p02.png $s/Png/ 2>/dev/null
cjpeg "$src" > $s/Jpeg/base.jpg; cjpeg -progressive "$src" > $s/Jpeg/prog.jpg
cjpeg -grayscale "$src" > $s/Jpeg/grey.jpg; $im "$src" -colorspace cmyk $s/Jpeg/cmyk.jpg
cjpeg -arithmetic "$src" > $s/Jpeg/arith.jpg
pnmquant 2 "$src" | pamcut 0 0 16 16 | ppmtowinicon > $s/Ico/1.ico
pnmquant 16 "$src" | pamcut 0 0 16 16 | ppmtowinicon > $s/Ico/4.ico
$im "$src" -resize 32x32! ico:$s/Ico/32.ico; $im "$src" -resize 256x256! ico:$s/Ico/png.ico
pixbuf=/usr/libexec/installed-tests/gdk-pixbuf
cp $pixbuf/test-images/reftests/*.ico /usr/libexec/installed-tests/SDL2_image/sample.ico $s/Ico/
$im "$src" -colors 60 $s/Gif/im.gif; pnmquant 30 "$src" | ppmtogif -interlace > $s/Gif/interlaced.gif
for f in animation dispose-restore-previous transparent local-color-table many-clears; do
  cp $pixbuf/test-images/gif-test-suite/$f.gif $s/Gif/
done
# The row-by-row readers start from the whole-image readers' seeds.
mkdir -p $s/JpegRows $s/PpmRows $s/PngRows
cp $s/Jpeg/* $s/JpegRows/; cp $s/Ppm/* $s/PpmRows/; cp $s/Png/* $s/PngRows/
run() {
  local f=$1
  mkdir -p "$work/corpus/$f"
  "$build/bin/vev-fuzz-$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=3072 \
    -timeout=20 -artifact_prefix="$work/crash-$f-" -print_final_stats=1 \
    "$work/corpus/$f" "$s/$f" > "$work/log-$f.txt" 2>&1
  echo "$f: exit $? $(grep -E 'stat::number_of_executed_units' "$work/log-$f.txt")" \
       "$(grep -cE 'ERROR|deadly signal' "$work/log-$f.txt") findings"
}
for pair in "Bmp Pcx" "Dcx Ppm" "Tga Tiff" "Png Jpeg" "Ico Gif" "JpegRows PpmRows" "PngRows"; do
  set -- $pair
  run $1 &
  if [ -n "${2:-}" ]; then run $2 & fi
  wait
done
echo "work folder: $work"
