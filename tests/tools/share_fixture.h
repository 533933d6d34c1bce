#pragma once

#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vornik::test {

// The two kinds of network share the outbox is found on: Windows file sharing (Samba's smbd, mounted with
// smbnetfs) and SFTP (OpenSSH's sshd, mounted with sshfs). Both clients are FUSE file systems, because the
// kernel's own CIFS and NFS clients cannot be used where the tests run.
enum class ShareKind { Smb, Sftp };

std::string ShareKindName(ShareKind kind);
// For the test runner's messages.
void PrintTo(ShareKind kind, std::ostream* out);

// The program's full path, searched in PATH and in the sbin folders (which a non-login shell's PATH may
// lack); empty when it is nowhere.
std::string FindProgram(const std::string& name);

// A folder on local disk exported by a real file server on 127.0.0.1, and the views of it that client
// computers mount. Everything runs on private configurations under a scratch folder and on free ports; the
// destructor unmounts every view and stops every daemon, whatever the test did.
class Share {
public:
    // Why a share of this kind cannot be had here (not root, no FUSE, a program missing); empty when it can.
    static std::string Unavailable(ShareKind kind);

    // Starts the server. `scratch` is an empty folder that holds the exported folder, the daemons'
    // configuration and state, and the mount points. Throws std::runtime_error, with the logs, on failure.
    Share(ShareKind kind, const std::string& scratch);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // The exported folder on the server's local disk: what a server program on the file server sees.
    const std::string& Exported() const { return exported_; }
    // Mounts one more client view (one per client computer) and gives the path where the exported folder
    // appears in it. Throws std::runtime_error, with the logs, on failure.
    std::string Mount();
    // The daemons' logs, for failure messages.
    std::string Logs() const;

private:
    // A daemon run in the foreground, in a process group of its own, so that stopping it also stops the
    // processes it started; it dies with the test process.
    struct Daemon {
        pid_t pid = -1;
        std::string log;
        bool exited = false;
    };

    void StartSmb();
    void StartSftp();
    Daemon Spawn(const std::vector<std::string>& argv, const std::string& log,
                 const std::vector<std::string>& environment = {});
    // Whether the daemon has ended (collecting its exit).
    static bool Exited(Daemon& daemon);
    static void Stop(Daemon& daemon);
    [[noreturn]] void Fail(const std::string& what) const;

    ShareKind kind_;
    std::string scratch_;
    std::string exported_;
    int port_ = 0;
    Daemon server_;
    std::vector<std::string> mountPoints_;
    std::vector<Daemon> clients_;
};

// A test that runs once on each kind of share, with a fresh server in its own scratch folder (under the
// start directory). It is skipped, with the reason, where shares cannot be had.
class ShareTest : public StartDirTest, public ::testing::WithParamInterface<ShareKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Share> share_;
};

}  // namespace vornik::test
