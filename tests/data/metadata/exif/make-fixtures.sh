#!/bin/sh
# Makes the EXIF/IPTC fixtures: tiny pictures with known tags written by
# exiftool, in both byte orders. Run from this folder; needs ImageMagick and exiftool.
set -e
cd "$(dirname "$0")"

tags() {
  exiftool -q -overwrite_original -ExifByteOrder="$1" \
    -Make="Test Maker" -Model="Model X1" -Software="fixture" \
    -Orientation#=6 -XResolution=72 -YResolution=72 -ResolutionUnit#=2 \
    -DateTimeOriginal="2024:05:06 07:08:09" -CreateDate="2024:05:06 07:08:10" \
    -ModifyDate="2024:05:06 07:08:11" \
    -ExposureTime=1/60 -FNumber=2.8 -ISO=200 -ShutterSpeedValue=1/64 -ApertureValue=2.8 \
    -ExposureProgram#=3 -MeteringMode#=5 -LightSource#=10 -EXIF:Flash#=25 \
    -FocalLength=10 -FocalPlaneResolutionUnit#=2 -FocalPlaneXResolution=3000 \
    -FocalPlaneYResolution=3000 -ExifImageWidth=3000 -ExifImageHeight=2000 \
    -ColorSpace#=1 -ExposureCompensation=-1/3 -SceneCaptureType#=1 -Contrast#=2 \
    -UserComment="hello comment" -XPTitle="AB" \
    -GPSLatitude=52.5125 -GPSLatitudeRef=N -GPSLongitude=13.25 -GPSLongitudeRef=E \
    -GPSAltitudeRef#=0 -GPSAltitude=34 -GPSTimeStamp="12:34:56" -GPSVersionID="2.3.0.0" \
    -InteropIndex=R98 "$2"
}

# 9x7 pixels, JFIF header from ImageMagick; EXIF, IPTC and a comment added.
convert -size 9x7 gradient:red-blue -quality 90 plain.jpg
convert -size 4x3 xc:green -quality 50 -strip thumb.jpg
for order in II MM; do
  cp plain.jpg tags-$order.jpg
  tags $order tags-$order.jpg
  exiftool -q -overwrite_original -Comment="a comment" \
    -IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:Keywords=sky -IPTC:City=Berlin \
    -IPTC:ObjectName="The title" -IPTC:By-line="Someone" tags-$order.jpg
  exiftool -q -overwrite_original "-ThumbnailImage<=thumb.jpg" -IFD1:XResolution=72 \
    -IFD1:YResolution=72 -IFD1:ResolutionUnit#=2 tags-$order.jpg
done

# A TIFF in Motorola order with the same tags.
convert -size 5x3 gradient:red-blue -depth 8 -define tiff:endian=msb -compress none tags-MM.tif
tags MM tags-MM.tif

# A ".crw" with its ".thm" companion (the thumbnail carries the metadata).
cp tags-II.jpg raw-with-thm.thm
printf 'not a real raw' > raw-with-thm.crw
printf 'not a real raw' > raw-alone.crw
rm thumb.jpg
