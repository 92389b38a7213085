#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace tonequill::testing {
namespace {

namespace fs = std::filesystem;

// scripts/setup.sh with a stand-in apt-get whose lock another package
// manager holds for the first `busyRuns` runs, on a PATH where the build
// tools are missing, as root.
RunResult setupWithBusyPackageManager(const TempDir& dir, int busyRuns, int waitSeconds) {
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"grep", "sleep"}) {
        for (const char* folder : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(folder) + tool)) {
                fs::create_symlink(std::string(folder) + tool, bin / tool);
                break;
            }
        }
    }
    writeText((bin / "id").string(), "#!/bin/bash\necho 0\n");
    writeText((bin / "apt-get").string(),
              "#!/bin/bash\n"
              "runs=$(( $(< " + quote(dir.file("runs")) + ") + 1 ))\n"
              "echo $runs > " + quote(dir.file("runs")) + "\n"
              "if [ $runs -le " + std::to_string(busyRuns) + " ]; then\n"
              "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42 (apt-get)' >&2\n"
              "  exit 100\n"
              "fi\n"
              "echo \"$*\" >> " + quote(dir.file("done")) + "\n");
    writeText(dir.file("runs"), "0\n");
    for (const char* tool : {"id", "apt-get"}) {
        fs::permissions(bin / tool, fs::perms::owner_all, fs::perm_options::add);
    }
    return runCommand("env PATH=" + quote(bin.string()) + " TONEQUILL_APT_POLL=0 TONEQUILL_APT_WAIT=" +
                          std::to_string(waitSeconds) + " /bin/bash " +
                          quote(std::string(TONEQUILL_SOURCE_DIR) + "/scripts/setup.sh"),
                      dir.path());
}

// A package manager busy for a while is waited for; one busy past the
// limit ends the set-up with apt-get's own message and status.
TEST(SetupScript, WaitsForABusyPackageManager) {
    {
        TempDir dir;
        const RunResult r = setupWithBusyPackageManager(dir, 3, 60);
        EXPECT_EQ(r.status, 0) << r.out << r.log;
        EXPECT_EQ(r.out, "installing: cmake g++ make\n");
        EXPECT_NE(r.log.find("another package manager is busy; waiting for it"), std::string::npos) << r.log;
        EXPECT_EQ(readText(dir.file("done")),
                  "-o DPkg::Lock::Timeout=30 update -qq\n"
                  "-o DPkg::Lock::Timeout=30 install -y -qq cmake g++ make\n");
    }
    TempDir dir;
    const RunResult r = setupWithBusyPackageManager(dir, 1000000, 0);
    EXPECT_EQ(r.status, 100);
    EXPECT_NE(r.log.find("E: Could not get lock"), std::string::npos) << r.log;
    EXPECT_FALSE(fs::exists(dir.file("done")));
}

}  // namespace
}  // namespace tonequill::testing
