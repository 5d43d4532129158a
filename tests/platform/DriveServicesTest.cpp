/*
 * Tests QueryDrive, which finds the mount holding a path and reports its device, whether it is
 * removable, its label, its UUID and a serial number. The fixture builds a fake tree of proc, sys
 * and dev under a temporary folder and points the service there with SetDriveServiceRoot. It
 * restores the previous root on teardown. SerialFromUUID is tested directly, and one last test
 * runs against the real system.
 */
#include "platform/DriveServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vev {
namespace {

namespace fs = std::filesystem;

// A small copy of /proc, /sys and /dev: the root file system on a fixed disk
// and a memory card with a label and a FAT serial number mounted at a path
// with a blank.
class DriveServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("vev-drives-" + std::to_string(::getpid()));
    // Anything left at this path is cleared first, so the fake tree starts empty.
    fs::remove_all(Root);
    Write("proc/self/mountinfo",
          "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
          "40 22 8:17 / /media/u/MY\\040CARD rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
          "41 22 0:5 / /proc rw - proc proc rw\n");
    Write("sys/devices/pci/block/sda/removable", "0\n");
    Write("sys/devices/pci/block/sda/sda1/partition", "1\n");
    // The removable flag sits on the whole disk, one level above the partition that the
    // device-number link points to.
    Write("sys/devices/usb/block/sdb/removable", "1\n");
    Write("sys/devices/usb/block/sdb/sdb1/partition", "1\n");
    fs::create_directories(Root / "sys/dev/block");
    fs::create_symlink("../../devices/pci/block/sda/sda1", Root / "sys/dev/block/8:1");
    fs::create_symlink("../../devices/usb/block/sdb/sdb1", Root / "sys/dev/block/8:17");
    Write("dev/sda1", "");
    Write("dev/sdb1", "");
    fs::create_directories(Root / "dev/disk/by-label");
    fs::create_directories(Root / "dev/disk/by-uuid");
    // Label links use the \x20 escape for a blank, which differs from the escape used in
    // mountinfo.
    fs::create_symlink("../../sdb1", Root / "dev/disk/by-label/MY\\x20CARD");
    fs::create_symlink("../../sdb1", Root / "dev/disk/by-uuid/ABCD-1234");
    fs::create_symlink("../../sda1",
                       Root / "dev/disk/by-uuid/0f3c2d1e-aaaa-bbbb-cccc-000000000000");
    // The earlier root is kept so that TearDown can restore it for later tests.
    Old = SetDriveServiceRoot(Root.string());
  }
  void TearDown() override {
    SetDriveServiceRoot(Old);
    fs::remove_all(Root);
  }
  void Write(const std::string& Rel, const std::string& Text) {
    fs::create_directories((Root / Rel).parent_path());
    std::ofstream(Root / Rel) << Text;
  }
  fs::path Root;
  std::string Old;
};

TEST_F(DriveServicesTest, MemoryCardIsRemovableWithLabelAndSerial) {
  TDriveInfo Info;
  ASSERT_TRUE(QueryDrive("/media/u/MY CARD/DCIM/100/img 1.jpg", Info));
  EXPECT_TRUE(Info.Removable);
  EXPECT_EQ(Info.MountPoint, "/media/u/MY CARD");
  EXPECT_EQ(Info.Device, "/dev/sdb1");
  EXPECT_EQ(Info.Label, "MY CARD");
  EXPECT_EQ(Info.UUID, "ABCD-1234");
  // As the SerialFromUUID test shows, the serial is the first eight hex digits of the UUID, with
  // dashes ignored.
  EXPECT_EQ(Info.Serial, 0xABCD1234u);
  EXPECT_TRUE(Info.HasVolume());
}

TEST_F(DriveServicesTest, RootDiskIsFixed) {
  TDriveInfo Info;
  ASSERT_TRUE(QueryDrive("/home/u/photo.png", Info));
  EXPECT_FALSE(Info.Removable);
  EXPECT_EQ(Info.MountPoint, "/");
  EXPECT_EQ(Info.Label, "");
  EXPECT_EQ(Info.Serial, 0x0f3c2d1eu);
  // A name that only starts like the card's mount point is not on the card.
  ASSERT_TRUE(QueryDrive("/media/u/MY CARDS/x.jpg", Info));
  EXPECT_EQ(Info.MountPoint, "/");
}

TEST_F(DriveServicesTest, FailsWithoutAMountTable) {
  fs::remove(Root / "proc/self/mountinfo");
  TDriveInfo Info;
  EXPECT_FALSE(QueryDrive("/home/x.jpg", Info));
  // An empty path also fails instead of matching the root mount.
  EXPECT_FALSE(QueryDrive("", Info));
}

TEST(DriveSerialTest, SerialFromUUID) {
  EXPECT_EQ(SerialFromUUID("ABCD-1234"), 0xABCD1234u);
  EXPECT_EQ(SerialFromUUID("1a2b3c4d-5e6f-7788-99aa-bbccddeeff00"), 0x1a2b3c4du);
  EXPECT_EQ(SerialFromUUID(""), 0u);
  // A UUID with no hex digits gives a serial of 0.
  EXPECT_EQ(SerialFromUUID("--"), 0u);
}

TEST(DriveRealSystemTest, TheCurrentFolderIsOnSomeMount) {
  TDriveInfo Info;
  EXPECT_TRUE(QueryDrive(fs::current_path().string(), Info));
  EXPECT_FALSE(Info.MountPoint.empty());
}

}  // namespace
}  // namespace vev
