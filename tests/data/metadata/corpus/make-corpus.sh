#!/usr/bin/env bash
# Builds the metadata sample corpus in this folder: tiny JPEG and TIFF files
# whose EXIF, GPS, Interop, IFD1 and IPTC tags are the ones cameras of several
# makers write, in both byte orders, plus files without metadata and broken
# ones. Needs exiftool, ImageMagick (convert) and perl.
#
#   tests/data/metadata/corpus/make-corpus.sh
#
# The files are committed; run this again only to change the corpus (it
# gives the same bytes again). The pixels are 16x16 gradients; only the
# metadata matters.
#
#   canon_eos5d_ii.jpg    II; IFD0, EXIF, Interop, GPS, IFD1 thumbnail, IPTC
#                         (UTF-8, with its character set), focal plane size
#   nikon_d700_mm.jpg     MM; every EXIF 2.3 scene tag, GPS south-west, a
#                         Nikon-layout maker note, UTF-16 user comment, IPTC
#   fujifilm_x100_ii.jpg  II; XP texts, stored 35 mm focal length, opaque
#                         maker note, no GPS
#   apple_iphone6_mm.jpg  MM; rotated, GPS below sea level with speed and
#                         direction, thumbnail, JFIF, COM and XMP segments
#   panasonic_gh4_ii.jpg  II; rotated, 35 mm focal length to derive, UTF-16
#                         user comment, opaque maker note, IPTC
#   olympus_em5_mm.tif    MM TIFF; EXIF, GPS, IPTC in tag 33723, padded texts
#   sony_rx100_ii.tif     II TIFF; EXIF, XP texts
#   iptc_only.jpg         IPTC and nothing else
#   plain.jpg, plain.png  no metadata
#   broken_truncated_app1.jpg  the file ends inside the EXIF segment
#   broken_bad_offsets.jpg     EXIF, GPS and IFD1 pointers and Make's count
#                              far outside the block
#   broken_ifd_loop.jpg        the EXIF pointer leads back to IFD0
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# exiftool writes 0x927C as an opaque blob through this definition, so that
# some files carry a maker note exiftool does not recognise (as most readers
# meet them: a block of bytes).
cat >blob.config <<'EOF'
%Image::ExifTool::UserDefined = (
    'Image::ExifTool::Exif::Main' => {
        0x927c => { Name => 'MakerNoteBlob', Writable => 'undef', WriteGroup => 'ExifIFD', Binary => 1 },
    },
);
1;
EOF
printf 'VEVNOTE\0\001\000\002\000\003\000\000\000\012\000\000\000' >makernote.bin
# A maker note in the self-contained layout of newer Nikon cameras: "Nikon" 0,
# version 2.10, then a big-endian TIFF header and one directory whose offsets
# count from that header (MakerNoteVersion, ISO, Quality, WhiteBalance, FocusMode).
perl -e '
  my @e = ([1, 7, 4, "0210"], [2, 3, 2, pack("n2", 0, 200)], [4, 2, 8, "FINE   \0"],
           [5, 2, 13, "AUTO        \0"], [7, 2, 7, "AF-S  \0"]);
  my $data_at = 8 + 2 + 12 * @e + 4;
  my ($dir, $data) = (pack("n", scalar @e), "");
  for my $x (@e) {
    my ($tag, $type, $count, $value) = @$x;
    if (length($value) <= 4) {
      $dir .= pack("nnN", $tag, $type, $count) . $value . ("\0" x (4 - length $value));
    } else {
      $dir .= pack("nnNN", $tag, $type, $count, $data_at + length $data);
      $data .= $value . (length($value) % 2 ? "\0" : "");
    }
  }
  print "Nikon\0\x02\x10\0\0", "MM\0\x2a", pack("N", 8), $dir, pack("N", 0), $data;
' >makernote-nikon.bin

convert -size 16x16 gradient:'#c04020-#2040c0' -strip -quality 85 base.jpg
convert -size 8x8 gradient:'#c04020-#2040c0' -strip -quality 60 thumb.jpg

et() { exiftool -config blob.config -q -q -m -overwrite_original "$@"; }

# Tags every camera writes into IFD0 and the EXIF directory, into the array
# "common". $1 make, $2 model.
common_tags() {
  common=("-Make=$1" "-Model=$2" \
    -XResolution=72 -YResolution=72 -ResolutionUnit#=2 \
    -Orientation#=1 -YCbCrPositioning#=2 \
    "-IFD0:ModifyDate=2021:06:01 10:20:30" \
    "-ExifVersion=0230" "-FlashpixVersion=0100" -ColorSpace#=1 \
    "-DateTimeOriginal=2021:06:01 10:20:30" "-ExifIFD:CreateDate=2021:06:01 10:20:31" \
    "-ComponentsConfiguration#=1 2 3 0" \
    -ExifImageWidth=16 -ExifImageHeight=16 \
    -FileSource#=3 -SceneType#=1 -CustomRendered#=0)
}

# --- Canon-like, Intel order: full EXIF, GPS, Interop, IFD1 thumbnail, IPTC.
cp base.jpg canon_eos5d_ii.jpg
common_tags Canon "Canon EOS 5D Mark II"
et -ExifByteOrder=II "${common[@]}" \
  "-Software=Firmware Version 2.1.0" "-Artist=José Example" \
  "-Copyright=(c) 2021 Anna Example" \
  -ExposureTime=1/60 -FNumber=2.8 -ExposureProgram#=3 -ISO=400 \
  -ShutterSpeedValue=1/64 -ApertureValue=2.8 -ExposureCompensation=-2/3 -MaxApertureValue=2.8 \
  -MeteringMode#=5 -LightSource#=0 -ExifIFD:Flash#=16 -FocalLength=50 \
  "-UserComment=Canon sample" \
  -FocalPlaneXResolution=3942.03 -FocalPlaneYResolution=3950.62 -FocalPlaneResolutionUnit#=2 \
  -ExifImageWidth=5616 -ExifImageHeight=3744 \
  -ExposureMode#=0 -WhiteBalance#=0 -SceneCaptureType#=0 \
  "-SubSecTimeOriginal=42" \
  -InteropIndex=R98 -InteropVersion=0100 \
  -GPSVersionID=2.3.0.0 -GPSLatitudeRef=N -GPSLatitude=52.5125 -GPSLongitudeRef=E \
  -GPSLongitude=13.3875 -GPSAltitudeRef#=0 -GPSAltitude=34.5 -GPSTimeStamp=10:20:30 \
  -GPSDateStamp=2021:06:01 -GPSMapDatum=WGS-84 -GPSDifferential#=0 \
  '-ThumbnailImage<=thumb.jpg' \
  -IPTC:ObjectName=Harbour -IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:Keywords=sky \
  "-IPTC:By-line=Anna Example" "-IPTC:City=Zürich" -IPTC:CodedCharacterSet=UTF8 \
  "-IPTC:Caption-Abstract=Boats in the harbour, at dawn" \
  "-IPTC:CopyrightNotice=(c) 2021 Anna Example" -IPTC:Country-PrimaryLocationName=Germany \
  -charset iptc=UTF8 canon_eos5d_ii.jpg

# --- Nikon-like, Motorola order: GPS south-west, IPTC, a Nikon-layout maker note.
cp base.jpg nikon_d700_mm.jpg
common_tags "NIKON CORPORATION" "NIKON D700"
et -ExifByteOrder=MM "${common[@]}" \
  "-Software=Ver.1.03" "-Artist=Bruno Beispiel" "-Copyright=Bruno Beispiel" \
  -ExposureTime=1/250 -FNumber=8 -ExposureProgram#=2 -ISO=200 \
  -ShutterSpeedValue=1/256 -ApertureValue=8 -ExposureCompensation=1/3 -MaxApertureValue=3.5 \
  -MeteringMode#=3 -LightSource#=1 -ExifIFD:Flash#=25 -FocalLength=24 \
  "-UserComment=Nikon – Anden" -SensingMethod#=2 -CustomRendered#=1 \
  -ExposureMode#=1 -WhiteBalance#=1 -FocalLengthIn35mmFormat=24 \
  -SceneCaptureType#=1 -GainControl#=1 -Contrast#=0 -Saturation#=2 -Sharpness#=1 \
  -SubjectDistanceRange#=3 -ImageUniqueID=0123456789abcdef0123456789abcdef \
  -DigitalZoomRatio=1 \
  '-MakerNoteBlob<=makernote-nikon.bin' \
  -InteropIndex=R98 \
  -GPSVersionID=2.2.0.0 -GPSLatitudeRef=S -GPSLatitude=33.8568 -GPSLongitudeRef=W \
  -GPSLongitude=70.6693 -GPSAltitudeRef#=0 -GPSAltitude=520 -GPSTimeStamp=23:59:58 \
  -GPSDateStamp=2020:12:31 -GPSMapDatum=WGS-84 -GPSDifferential#=1 \
  -IPTC:ObjectName=Andes "-IPTC:Keywords=snow" "-IPTC:Keywords=mountain peak" \
  "-IPTC:Keywords=winter" "-IPTC:By-line=Bruno Beispiel" -IPTC:City=Santiago \
  "-IPTC:Caption-Abstract=Peaks above the city" "-IPTC:CopyrightNotice=Bruno Beispiel" \
  nikon_d700_mm.jpg

# --- Fujifilm-like, Intel order: XP texts, 35 mm focal length, maker note, no GPS.
cp base.jpg fujifilm_x100_ii.jpg
common_tags FUJIFILM "FinePix X100"
et -ExifByteOrder=II "${common[@]}" \
  "-Software=Digital Camera FinePix X100 Ver1.00" \
  -ExposureTime=1/1000 -FNumber=5.6 -ExposureProgram#=4 -ISO=800 \
  -ShutterSpeedValue=1/1024 -ApertureValue=5.6 -ExposureCompensation=-1 -MaxApertureValue=2 \
  -MeteringMode#=2 -LightSource#=10 -ExifIFD:Flash#=0 -FocalLength=23 -FocalLengthIn35mmFormat=35 \
  "-UserComment=" -SensingMethod#=2 -SubjectDistanceRange#=1 \
  -XPTitle=AB "-XPComment=Fuji comment" "-XPAuthor=Carla" -XPKeywords=street "-XPSubject=City" \
  -InteropIndex=R98 -InteropVersion=0100 \
  '-MakerNoteBlob<=makernote.bin' \
  fujifilm_x100_ii.jpg

# --- Apple-like, Motorola order: GPS below sea level, IFD1 thumbnail, sub-seconds.
cp base.jpg apple_iphone6_mm.jpg
common_tags Apple "iPhone 6"
et -ExifByteOrder=MM "${common[@]}" -Orientation#=6 \
  -Software=12.4 \
  -ExposureTime=1/30 -FNumber=2.2 -ExposureProgram#=2 -ISO=64 \
  -ShutterSpeedValue=1/32 -ApertureValue=2.2 -ExposureCompensation=0 \
  -MeteringMode#=5 -ExifIFD:Flash#=24 -FocalLength=4.15 -FocalLengthIn35mmFormat=29 \
  -SensingMethod#=2 -WhiteBalance#=0 -SceneCaptureType#=0 \
  -SubSecTimeOriginal=123 -SubSecTimeDigitized=123 \
  -GPSVersionID=2.2.0.0 -GPSLatitudeRef=N -GPSLatitude=31.5590 -GPSLongitudeRef=E \
  -GPSLongitude=35.4732 -GPSAltitudeRef#=1 -GPSAltitude=430.25 -GPSTimeStamp=08:01:02.5 \
  -GPSDateStamp=2019:03:04 -GPSImgDirectionRef=T -GPSImgDirection=187.5 \
  -GPSSpeedRef=K -GPSSpeed=0 \
  '-ThumbnailImage<=thumb.jpg' \
  "-Comment=Made on a phone" -XMP-xmp:Rating=4 \
  apple_iphone6_mm.jpg

# --- Panasonic-like, Intel order: rotated, maker note, IPTC, focal plane (35 mm derived).
cp base.jpg panasonic_gh4_ii.jpg
common_tags Panasonic DMC-GH4
et -ExifByteOrder=II "${common[@]}" -Orientation#=8 \
  -Software=Ver.2.5 -ImageDescription="Market hall" \
  -ExposureTime=1/8 -FNumber=4 -ExposureProgram#=1 -ISO=1600 \
  -ShutterSpeedValue=1/8 -ApertureValue=4 -ExposureCompensation=-1/3 -MaxApertureValue=3.5 \
  -MeteringMode#=1 -LightSource#=3 -ExifIFD:Flash#=1 -FocalLength=12 \
  -FocalPlaneXResolution=3000 -FocalPlaneYResolution=3000 -FocalPlaneResolutionUnit#=2 \
  -ExifImageWidth=3000 -ExifImageHeight=2000 \
  -SensingMethod#=2 -GainControl#=2 -SubjectDistanceRange#=2 \
  "-UserComment=GH4 gedreht, à gauche" \
  '-MakerNoteBlob<=makernote.bin' \
  -IPTC:ObjectName=Market -IPTC:Keywords=food -IPTC:City=Lyon \
  "-IPTC:Caption-Abstract=Stalls, \"fresh\" fruit" \
  panasonic_gh4_ii.jpg

# Cameras write no JFIF segment; the phone's file and the IPTC-only one keep it.
for f in canon_eos5d_ii.jpg nikon_d700_mm.jpg fujifilm_x100_ii.jpg panasonic_gh4_ii.jpg; do
  et -JFIF:All= "$f"
done

# --- TIFF files: the tags live in the TIFF's own IFD0, the IPTC datasets in
# its tag 33723. The Olympus model and description are padded with spaces, as
# those cameras write them.
convert -size 16x16 gradient:'#c04020-#2040c0' -strip -compress none -define tiff:endian=msb \
  olympus_em5_mm.tif
common_tags "OLYMPUS IMAGING CORP." "E-M5           "
et "${common[@]}" "-ImageDescription=OLYMPUS DIGITAL CAMERA         " \
  "-Software=Version 1.0" "-Artist=Dora Muster" "-Copyright=Dora Muster" \
  -ExposureTime=1/125 -FNumber=4.5 -ExposureProgram#=2 -ISO=250 \
  -ShutterSpeedValue=1/128 -ApertureValue=4.5 -ExposureCompensation=1.3 -MaxApertureValue=3.5 \
  -MeteringMode#=5 -LightSource#=0 -ExifIFD:Flash#=16 -FocalLength=17 -FocalLengthIn35mmFormat=34 \
  "-UserComment=Olympus sample" -SensingMethod#=2 -CustomRendered#=0 \
  -GPSVersionID=2.3.0.0 -GPSLatitudeRef=N -GPSLatitude=35.6586 -GPSLongitudeRef=E \
  -GPSLongitude=139.7454 -GPSAltitudeRef#=0 -GPSAltitude=12 -GPSTimeStamp=03:04:05 \
  -GPSDateStamp=2018:07:08 -GPSMapDatum=WGS-84 \
  -IPTC:ObjectName=Tokyo -IPTC:Keywords=tower -IPTC:Keywords=city \
  olympus_em5_mm.tif

convert -size 16x16 gradient:'#c04020-#2040c0' -strip -compress none -define tiff:endian=lsb \
  sony_rx100_ii.tif
common_tags SONY DSC-RX100
et "${common[@]}" -Orientation#=3 \
  "-Software=DSC-RX100 v1.00" \
  -ExposureTime=0.5 -FNumber=1.8 -ExposureProgram#=1 -ISO=3200 \
  -ExposureCompensation=-1.7 -MaxApertureValue=1.8 -MeteringMode#=4 -LightSource#=2 \
  -ExifIFD:Flash#=0 -FocalLength=10.4 -FocalLengthIn35mmFormat=28 -SensingMethod#=2 \
  -SceneCaptureType#=3 -Contrast#=2 -Saturation#=1 -Sharpness#=0 \
  -XPTitle=Night "-XPKeywords=night;city" \
  sony_rx100_ii.tif

# --- IPTC without EXIF, and files without metadata.
cp base.jpg iptc_only.jpg
et -IPTC:ObjectName=Solo -IPTC:Keywords=one -IPTC:Keywords=two \
  "-IPTC:By-line=Eva Exempel" "-IPTC:Caption-Abstract=Only IPTC here" iptc_only.jpg
cp base.jpg plain.jpg
convert -size 16x16 gradient:'#c04020-#2040c0' -strip plain.png

# --- Broken files, derived from the good ones.
# APP1 cut short: the file ends in the middle of the EXIF segment.
head -c 200 canon_eos5d_ii.jpg >broken_truncated_app1.jpg

# Bad offsets: the EXIF and GPS directory pointers lead far outside the block,
# and the first IFD1 pointer too.
perl -e '
  local $/; my $d = <STDIN>;
  my $t = index($d, "Exif\0\0") + 6;                # TIFF header
  my $n = unpack("v", substr($d, $t + 8, 2));        # entries of IFD0 (Intel order)
  for my $i (0 .. $n - 1) {
    my $e = $t + 10 + 12 * $i;
    my $tag = unpack("v", substr($d, $e, 2));
    substr($d, $e + 8, 4) = pack("V", 0x7FFFFF00) if $tag == 0x8769;
    substr($d, $e + 8, 4) = pack("V", 0xFFFFFFF0) if $tag == 0x8825;
    substr($d, $e + 4, 4) = pack("V", 0x40000000) if $tag == 0x010F; # Make: huge count
  }
  substr($d, $t + 10 + 12 * $n, 4) = pack("V", 0xFFFFFF00);        # IFD1 link
  print $d;' <canon_eos5d_ii.jpg >broken_bad_offsets.jpg

# A loop: the EXIF directory pointer leads back to IFD0 itself (Motorola order).
perl -e '
  local $/; my $d = <STDIN>;
  my $t = index($d, "Exif\0\0") + 6;
  my $ifd0 = unpack("N", substr($d, $t + 4, 4));
  my $n = unpack("n", substr($d, $t + $ifd0, 2));
  for my $i (0 .. $n - 1) {
    my $e = $t + $ifd0 + 2 + 12 * $i;
    substr($d, $e + 8, 4) = pack("N", $ifd0) if unpack("n", substr($d, $e, 2)) == 0x8769;
  }
  print $d;' <nikon_d700_mm.jpg >broken_ifd_loop.jpg

rm -f "$here"/*.jpg "$here"/*.tif "$here"/*.png
cp ./*_ii.jpg ./*_mm.jpg ./*.tif iptc_only.jpg plain.jpg plain.png broken_*.jpg "$here"/
ls -l "$here"
du -ch "$here"/* | tail -1
