#!/bin/sh
# Builds the container editor's fixtures: tiny images from ImageMagick with
# metadata written by exiftool in both byte orders. Run from this folder.
set -e
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
convert -size 8x8 xc:orange -strip "$T/base.jpg"
convert -size 4x4 xc:blue -strip "$T/thumb.jpg"
convert -size 8x8 xc:orange -strip -compress none "$T/base.tif"
convert -size 8x8 xc:orange -strip -compress none -define tiff:endian=msb "$T/base-mm.tif"


# Tags the validators require of each kind of file.
JPG="-ExifImageWidth=8 -ExifImageHeight=8 -IPTC:CodedCharacterSet=UTF8"
TIF="-ComponentsConfiguration= -GPSProcessingMethod=GPS -XResolution=72 -YResolution=72 -ResolutionUnit=inches"

write() {  # write SOURCE TARGET ORDER [extra args]
  src=$1 dst=$2 order=$3
  shift 3
  cp "$src" "$dst"
  exiftool -q -overwrite_original -ExifByteOrder="$order" -Make=TestMaker '-Model=Model One' \
    '-DateTimeOriginal=2020:01:02 03:04:05' -ExposureTime=1/60 -FNumber=2.8 -ISO=200 \
    -Orientation#=1 -Artist=Someone -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSLongitude=9.25 \
    -GPSLongitudeRef=E -IPTC:Keywords=one -IPTC:Keywords=two '-IPTC:Caption-Abstract=A caption' \
    "$@" "$dst"
}

write "$T/base.jpg" intel.jpg II "-ThumbnailImage<=$T/thumb.jpg" -XMP:Title=Xmp $JPG
write "$T/base.jpg" motorola.jpg MM "-ThumbnailImage<=$T/thumb.jpg" -XMP:Title=Xmp $JPG
write "$T/base.tif" intel.tif II $TIF
write "$T/base-mm.tif" motorola.tif MM $TIF
# A multi-element SHORT array (BitsPerSample 8,8,8) and rationals: in both TIFFs already.

# A JPEG with only its JFIF segment, and a TIFF without metadata.
cp "$T/base.jpg" jfif.jpg
convert -size 8x8 xc:green -strip -compress none -density 72 -units PixelsPerInch plain.tif

# XMP segment in front of the EXIF segment.
python3 - intel.jpg xmp-first.jpg <<'PY'
import sys, struct
d = open(sys.argv[1], 'rb').read()
segs, p = [], 2
while d[p] == 0xFF and d[p + 1] not in (0xDA, 0xD9):
    n = struct.unpack('>H', d[p + 2:p + 4])[0]
    segs.append(d[p:p + 2 + n]); p += 2 + n
xmp = [s for s in segs if s[4:8] == b'http']
rest = [s for s in segs if s[4:8] != b'http']
open(sys.argv[2], 'wb').write(b'\xff\xd8' + b''.join(xmp + rest) + d[p:])
PY
# A plain JPEG without any APP segment (ImageMagick's JFIF segment removed).
python3 - "$T/base.jpg" plain.jpg <<'PY'
import sys, struct
d = open(sys.argv[1], 'rb').read()
out, p = b'\xff\xd8', 2
while d[p] == 0xFF and d[p + 1] not in (0xDA, 0xD9):
    n = struct.unpack('>H', d[p + 2:p + 4])[0]
    if not (0xE0 <= d[p + 1] <= 0xEF): out += d[p:p + 2 + n]
    p += 2 + n
open(sys.argv[2], 'wb').write(out + d[p:])
PY
ls -l *.jpg *.tif
