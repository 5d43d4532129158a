#!/usr/bin/env bash
# Makes seed files with the peer programs and the test fixtures, then runs the
# fuzz targets one after the other at the lowest priority, each for the given
# number of seconds. Usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# (targets by name: Bmp Pcx Dcx Ppm Tga Tiff Png Jpeg Ico Gif Eps Psd Psp MetaFile;
# default all). Findings land in the work folder as crash-TARGET-*.
set -u
build=${1:?build directory}
seconds=${2:-120}
shift 2 2>/dev/null || shift $#
targets=${*:-Bmp Pcx Dcx Ppm Tga Tiff Png Jpeg Ico Gif Eps Psd Psp MetaFile}
data=${VEV_TEST_DATA:-$(dirname "$0")/../../data}/formats
work=$(mktemp -d /tmp/vev-fuzz-XXXXXX)
im=/usr/bin/convert-im6.q16
src=$work/src.ppm
$im -size 37x23 gradient:red-blue -depth 8 "$src"
s=$work/seeds
mkdir -p "$s"/{Bmp,Pcx,Dcx,Ppm,Tga,Tiff,Png,Jpeg,Ico,Gif,Eps,Psd,Psp,MetaFile}
$im "$src" bmp3:$s/Bmp/24.bmp; $im "$src" -colors 60 -type palette -compress rle bmp3:$s/Bmp/rle8.bmp
$im "$src" -monochrome bmp3:$s/Bmp/1.bmp; $im "$src" -define bmp:subtype=RGB565 bmp:$s/Bmp/565.bmp
ppmtobmp -os2 "$src" > $s/Bmp/os2.bmp; pnmquant 16 "$src" | ppmtobmp -bpp 4 > $s/Bmp/4.bmp
$im "$src" pcx:$s/Pcx/24.pcx; $im "$src" -colors 60 -type palette pcx:$s/Pcx/8.pcx
pnmquant 16 "$src" | ppmtopcx > $s/Pcx/planes.pcx; $im "$src" -monochrome pcx:$s/Pcx/1.pcx
cp "$data/two-pages.dcx" $s/Dcx/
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
$im "$src" ept2:$s/Eps/ept2.eps; $im "$src" ept3:$s/Eps/ept3.eps
n=0
for o in "-compress None" "-compress RLE" "-depth 16" "-colorspace gray" "-colorspace cmyk" \
         "-colors 50 -type palette" "-colorspace gray -depth 16 -compress RLE"; do
  n=$((n + 1)); $im "$src" $o $s/Psd/$n.psd
done
for f in Ico Gif Eps Psd Psp; do
  lower=$(echo $f | tr A-Z a-z)
  [ -d "$data/$lower" ] && cp "$data/$lower"/* $s/$f/ 2>/dev/null
done
cp "$data"/metafile/*.wmf "$data"/metafile/*.emf "$data"/metafile/*.eps $s/MetaFile/ 2>/dev/null
cp "$data"/metafile/*.eps $s/Eps/ 2>/dev/null
for f in $targets; do
  mkdir -p "$work/corpus/$f"
  start=$(date +%s)
  nice -n 19 "$build/bin/vev-fuzz-$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=3072 \
    -timeout=20 -artifact_prefix="$work/crash-$f-" -print_final_stats=1 \
    "$work/corpus/$f" "$s/$f" > "$work/log-$f.txt" 2>&1
  echo "$f: exit $? after $(($(date +%s) - start)) s" \
       "$(grep -E 'stat::number_of_executed_units' "$work/log-$f.txt")" \
       "$(grep -cE 'ERROR|deadly signal' "$work/log-$f.txt") findings"
done
echo "work folder: $work"
