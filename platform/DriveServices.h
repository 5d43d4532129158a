// What the system knows about the drive a file lives on: whether its medium
// can be swapped (a USB stick, a memory card, an optical disc), and the
// volume's label and serial number, so that a catalogue can tell whether the
// medium a file was seen on is the one present now.
//
// Linux: the mount holding the path is found in the mount table
// (/proc/self/mountinfo, longest mount point that contains the path); its
// block device's "removable" flag (of the device or of the disk it is a
// partition of) in /sys tells a swappable medium; the label and the UUID come
// from the links of /dev/disk/by-label and /dev/disk/by-uuid that lead to the
// device.
#pragma once

#include <cstdint>
#include <string>

namespace vev {

struct TDriveInfo {
  bool Removable = false;
  std::string MountPoint;
  std::string Device;   // "/dev/sdb1"; empty for mounts without a block device
  std::string Label;    // the file system's label, empty when it has none
  std::string UUID;     // the file system's UUID text, empty when it has none
  uint32_t Serial = 0;  // from the UUID (below); 0 without one
  bool HasVolume() const { return !Label.empty() || Serial != 0; }
};

// Fills Info for the drive of Path (which need not exist: its nearest
// existing folder counts). False when no mount holds it or the table cannot
// be read. Thread-safe.
bool QueryDrive(const std::string& Path, TDriveInfo& Info);

// A volume serial number from a UUID text: a "XXXX-XXXX" serial of a FAT or
// exFAT volume is that number; a longer UUID gives its first eight hexadecimal
// digits. 0 when the text holds no hexadecimal digits.
uint32_t SerialFromUUID(const std::string& UUID);

// Where the drive queries read /proc, /sys and /dev: "" (the real system)
// unless a test points them at a prepared tree. Returns the previous root.
std::string SetDriveServiceRoot(const std::string& Root);

}  // namespace vev
