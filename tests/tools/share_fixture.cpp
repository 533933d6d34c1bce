/*
 * Starts a real file server (smbd or sshd) on a free loopback port, with every configuration and
 * state file kept under a scratch folder, and mounts FUSE client views of its exported folder. The
 * Share constructor enters a private mount namespace and creates the export, then StartSmb or
 * StartSftp writes the configuration, spawns the server through Spawn and waits until its port
 * answers. Each Mount call spawns one more client daemon and returns once the view is a directory
 * on a different device. Daemon records in server_ and clients_ are reaped by Exited and signalled
 * as process groups by Stop. Failures go through Fail, which appends the logs that Logs gathers
 * from the same file names the start routines and Mount use.
 */
#include "share_fixture.h"

#include "process.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vornik::test {
namespace {

// The password of the Samba user; it only guards a server bound to 127.0.0.1 for the length of one test.
constexpr const char* kSmbPassword = "vornik-share";

// Copies the whole stream buffer, so a file of any size comes back as one string; Logs only calls
// this for paths that exist.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Readable by the owner only: smbnetfs refuses a password file that others may read.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Setting permissions replaces all the bits, so group and others lose any access the umask
    // left them.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A port on 127.0.0.1 that nobody listens on now. Another program could take it before the daemon does, but
// on a test machine that is rare, and it only makes the start fail with a clear message.
int FreePort() {
    // Binding to port 0 lets the kernel pick an unused port, getsockname reads that choice back,
    // and the socket is closed so the daemon can bind the same port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    // Port stays 0 when socket, bind or getsockname fails, so every failure ends here.
    if (port == 0) throw std::runtime_error(std::string("no free port on 127.0.0.1: ") + std::strerror(errno));
    return port;
}

// A successful connect means something accepts on the port; a refused connection gives false. The
// start routines poll this until the daemon answers.
bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Mounts made by the tests live in a mount namespace of the test process, so that they never show in the
// machine's own mount table, and vanish with the last process of the test even when it crashes before it
// unmounts. Where a namespace cannot be had, the tests unmount as usual.
void UsePrivateMounts() {
    // A function-local static is initialised once, so the namespace is entered at most once per
    // process and later Shares reuse it.
    static const bool once = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        return true;
    }();
    (void)once;
}

// A mounted file system has its own device number, so the mount point differs from its parent only
// while something is mounted there; a failed stat counts as not mounted.
bool MountedOn(const std::string& mountPoint) {
    struct stat point {}, parent {};
    return ::stat(mountPoint.c_str(), &point) == 0 &&
           ::stat(fs::path(mountPoint).parent_path().c_str(), &parent) == 0 && point.st_dev != parent.st_dev;
}

void Unmount(const std::string& mountPoint) {
    // A program of the test may still hold a file open on the share for a moment; a lazy unmount is the
    // last resort, so that the daemons can still be stopped.
    for (int attempt = 0; attempt < 50 && MountedOn(mountPoint); ++attempt) {
        // Retries only on EBUSY: 50 tries 100 ms apart give about five seconds; success or any
        // other error ends the loop.
        if (::umount2(mountPoint.c_str(), 0) == 0 || errno != EBUSY) break;
        std::this_thread::sleep_for(100ms);
    }
    // MNT_DETACH removes the mount from the tree at once and lets the kernel finish once the last
    // open file is closed.
    if (MountedOn(mountPoint)) ::umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace

// These names also serve as the parameterized tests' name suffixes.
std::string ShareKindName(ShareKind kind) { return kind == ShareKind::Smb ? "Smb" : "Sftp"; }

void PrintTo(ShareKind kind, std::ostream* out) { *out << ShareKindName(kind); }

std::string FindProgram(const std::string& name) {
    // PATH is searched first, and the fixed folders are appended after it, so a program in PATH
    // wins; a folder listed twice only costs one more access check.
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/local/sbin:/usr/sbin:/sbin:/usr/local/bin:/usr/bin:/bin";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');) {
        // Empty PATH entries are skipped rather than treated as the current folder.
        if (dir.empty()) continue;
        const std::string path = dir + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::string Share::Unavailable(ShareKind kind) {
    // The checks run in order (root, then FUSE, then programs), and only the first failing reason
    // is returned.
    if (::geteuid() != 0) return "the file servers need root (smbd serves files as root, sshd logs in as root)";
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return std::string("no FUSE here: /dev/fuse: ") + std::strerror(errno);
    ::close(fuse);
    const std::vector<std::string> programs = kind == ShareKind::Smb
                                                  ? std::vector<std::string>{"smbd", "smbpasswd", "smbnetfs"}
                                                  : std::vector<std::string>{"sshd", "ssh-keygen", "sshfs"};
    for (const auto& program : programs) {
        if (FindProgram(program).empty()) {
            return program + " is not installed (scripts/install-deps.sh --tests installs it)";
        }
    }
    return {};
}

Share::Share(ShareKind kind, const std::string& scratch) : kind_(kind), scratch_(scratch) {
    UsePrivateMounts();
    exported_ = scratch_ + "/export";
    fs::create_directories(exported_);
    // The exported folder is written by the server as root; everybody may enter it, as on a real server.
    fs::permissions(exported_, fs::perms::all);
    try {
        if (kind_ == ShareKind::Smb) {
            StartSmb();
        } else {
            StartSftp();
        }
    } catch (...) {
        Stop(server_);
        throw;
    }
}

Share::~Share() {
    // Views are unmounted before their FUSE daemons are stopped, and the server goes last, after
    // its clients.
    for (const auto& mountPoint : mountPoints_) Unmount(mountPoint);
    for (auto& client : clients_) Stop(client);
    Stop(server_);
}

void Share::StartSmb() {
    const std::string state = scratch_ + "/smb";
    // These are the folders the configuration below points smbd at; they must exist before smbd
    // reads it.
    for (const char* sub : {"lock", "state", "cache", "pid", "private", "ncalrpc"}) {
        fs::create_directories(state + "/" + sub);
    }
    port_ = FreePort();
    const std::string conf = state + "/smb.conf";
    // Nothing outside the scratch folder is read or written, nothing answers beyond 127.0.0.1, and the
    // oldest dialect smbnetfs's client library speaks is allowed.
    std::ostringstream text;
    text << "[global]\n"
         << "server role = standalone server\n"
         << "interfaces = 127.0.0.1\n"
         << "bind interfaces only = yes\n"
         << "smb ports = " << port_ << "\n"
         << "disable netbios = yes\n"
         << "map to guest = Bad User\n"
         << "load printers = no\n"
         << "printcap name = /dev/null\n"
         << "lock directory = " << state << "/lock\n"
         << "state directory = " << state << "/state\n"
         << "cache directory = " << state << "/cache\n"
         << "pid directory = " << state << "/pid\n"
         << "private dir = " << state << "/private\n"
         << "ncalrpc dir = " << state << "/ncalrpc\n"
         << "log file = " << state << "/log.%m\n"
         << "server min protocol = SMB2_02\n"
         << "unix charset = UTF-8\n"
         << "[share]\n"
         << "path = " << exported_ << "\n"
         << "read only = no\n"
         << "guest ok = yes\n"
         << "force user = root\n"
         << "create mask = 0666\n"
         << "directory mask = 0777\n";
    WriteFile(conf, text.str());
    std::string output;
    // With -s, smbpasswd reads the new password and its confirmation from standard input, hence
    // the password twice.
    const std::string password = std::string(kSmbPassword) + "\n" + kSmbPassword + "\n";
    // -c points at the private configuration, so root is added to the passdb under the scratch
    // folder.
    if (Run({FindProgram("smbpasswd"), "-c", conf, "-s", "-a", "root"}, output, password) != 0) {
        Fail("smbpasswd failed: " + output);
    }
    server_ = Spawn({FindProgram("smbd"), "--foreground", "--no-process-group", "-s", conf}, state + "/smbd.out");
    // The wait also ends when smbd exits, so Listening is checked again to tell a start from a
    // crash.
    if (!WaitFor([&] { return Listening(port_) || Exited(server_); }, 30s) || !Listening(port_)) {
        Fail("smbd did not start listening on port " + std::to_string(port_));
    }

    // smbnetfs and its client library read their settings from ~/.smb: a home of their own keeps the
    // user's untouched. The library's caches go there too, instead of the machine's Samba folders.
    const std::string smb = scratch_ + "/home/.smb";
    fs::create_directories(smb + "/cache");
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    WriteFile(smb + "/smbnetfs.conf", "smbnetfs_debug 0\ninclude \"smbnetfs.auth\"\ninclude \"smbnetfs.host\"\n");
    WriteFile(smb + "/smbnetfs.auth", "auth \"" + host + "\" \"root\" \"" + kSmbPassword + "\"\n");
    WriteFile(smb + "/smbnetfs.host", "host \"127.0.0.1\" visible=true\n");
    WriteFile(smb + "/smb.conf", "[global]\n"
                                 "client min protocol = SMB2_02\n"
                                 "client max protocol = SMB3\n"
                                 "name resolve order = host\n"
                                 "lock directory = " + smb + "/cache\n"
                                 "state directory = " + smb + "/cache\n"
                                 "cache directory = " + smb + "/cache\n");
}

void Share::StartSftp() {
    const std::string state = scratch_ + "/ssh";
    fs::create_directories(state);
    std::string output;
    for (const char* key : {"host_key", "client_key"}) {
        // Two passphrase-less ed25519 keys: one identifies the server, the other logs the client
        // in.
        if (Run({FindProgram("ssh-keygen"), "-q", "-t", "ed25519", "-N", "", "-f", state + "/" + key}, output) != 0) {
            Fail("ssh-keygen failed: " + output);
        }
    }
    // The client's public key is the only authorized key, so only sshfs with client_key can log in
    // as root.
    fs::copy_file(state + "/client_key.pub", state + "/authorized_keys");
    // sshd's privilege separation needs this folder; it cannot be moved elsewhere.
    fs::create_directories("/run/sshd");
    port_ = FreePort();
    std::ostringstream text;
    text << "ListenAddress 127.0.0.1\n"
         << "Port " << port_ << "\n"
         << "HostKey " << state << "/host_key\n"
         << "PidFile " << state << "/sshd.pid\n"
         << "PermitRootLogin prohibit-password\n"
         << "PubkeyAuthentication yes\n"
         << "PasswordAuthentication no\n"
         << "KbdInteractiveAuthentication no\n"
         << "AuthorizedKeysFile " << state << "/authorized_keys\n"
         << "StrictModes no\n"
         << "UsePAM no\n"
         << "Subsystem sftp internal-sftp\n";
    WriteFile(state + "/sshd_config", text.str());
    // -D keeps sshd in the foreground so its pid is the one tracked; -e sends its log to stderr,
    // which goes to the log file.
    server_ = Spawn({FindProgram("sshd"), "-D", "-e", "-f", state + "/sshd_config"}, state + "/sshd.log");
    if (!WaitFor([&] { return Listening(port_) || Exited(server_); }, 30s) || !Listening(port_)) {
        Fail("sshd did not start listening on port " + std::to_string(port_));
    }
    // sshfs runs with HOME set to this folder, as smbnetfs does.
    fs::create_directories(scratch_ + "/home");
}

std::string Share::Mount() {
    // Views are numbered from 1: the first call uses mnt1 and client1.log, the numbering Logs
    // repeats.
    const std::size_t number = mountPoints_.size() + 1;
    const std::string mountPoint = scratch_ + "/mnt" + std::to_string(number);
    fs::create_directories(mountPoint);
    const std::string home = "HOME=" + scratch_ + "/home";
    const std::string log = scratch_ + "/client" + std::to_string(number) + ".log";
    std::string path;
    // The mount point is recorded before the client starts, so the destructor unmounts it even if
    // the wait below fails.
    mountPoints_.push_back(mountPoint);
    if (kind_ == ShareKind::Smb) {
        clients_.push_back(Spawn({FindProgram("smbnetfs"), mountPoint, "-f", "-o", "log_file=" + log}, log + ".out",
                                 {home}));
        // smbnetfs shows each server as a folder named "host:port", with its shares below it.
        path = mountPoint + "/127.0.0.1:" + std::to_string(port_) + "/share";
    } else {
        const std::string key = scratch_ + "/ssh/client_key";
        clients_.push_back(Spawn({FindProgram("sshfs"), "-f", "-F", "/dev/null", "-p", std::to_string(port_), "-o",
                                  "IdentityFile=" + key +
                                      ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes",
                                  "root@127.0.0.1:" + exported_, mountPoint},
                                 log, {home}));
        path = mountPoint;
    }
    Daemon& client = clients_.back();
    // The wait ends early if the client exits; the checks after it tell whether the view really
    // appeared.
    const bool ready = WaitFor(
        [&] {
            struct stat info {};
            return Exited(client) ||
                   (MountedOn(mountPoint) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        },
        30s);
    struct stat info {};
    if (!ready || !MountedOn(mountPoint) || ::stat(path.c_str(), &info) != 0) {
        Fail("the share did not appear at " + path);
    }
    return path;
}

// Returns a Daemon with the pid and log path; Exited and Stop later act on that pid.
Share::Daemon Share::Spawn(const std::vector<std::string>& argv, const std::string& log,
                           const std::vector<std::string>& environment) {
    SpawnOptions options;
    // A group of its own lets Stop signal the daemon and every process it started through the
    // negative pid.
    options.OwnGroup = true;
    if (!environment.empty()) {
        // The test's own environment, with the settings given in place of any of the same name.
        std::vector<std::string> settings = environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view setting = *entry;
            // The name keeps its '=', so "HOME=" does not match "HOMEDIR=". An entry without '='
            // gives an empty name, which every given setting starts with, so it is dropped.
            const std::string_view name = setting.substr(0, setting.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& given) { return given.starts_with(name); })) {
                settings.emplace_back(setting);
            }
        }
        options.Environment = std::move(settings);
    }
    const pid_t pid = test::Spawn(argv, log, std::move(options));
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    return Daemon{pid, log};
}

bool Share::Exited(Daemon& daemon) {
    // A child can be reaped only once, so the exit is remembered in daemon.exited instead of
    // calling waitpid again.
    if (daemon.pid > 0 && !daemon.exited && ::waitpid(daemon.pid, nullptr, WNOHANG) == daemon.pid) {
        daemon.exited = true;
    }
    return daemon.exited;
}

void Share::Stop(Daemon& daemon) {
    if (daemon.pid <= 0) return;
    const pid_t pid = daemon.pid;
    if (!Exited(daemon)) {
        ::kill(-pid, SIGTERM);
        if (!WaitFor([&] { return Exited(daemon); }, 10s)) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // With the pid cleared, a second Stop on the same Daemon returns at once.
    daemon.pid = -1;
    // Helpers the daemon started (smbd's per-connection servers, smbnetfs's workers) may outlive it.
    ::kill(-pid, SIGKILL);
}

std::string Share::Logs() const {
    std::string logs;
    auto add = [&](const std::string& path) {
        if (fs::exists(path)) logs += "--- " + path + "\n" + ReadFile(path) + "\n";
    };
    // Files that do not exist are skipped, so each kind of share only contributes the logs of its
    // own daemons.
    add(scratch_ + "/smb/smbd.out");
    add(scratch_ + "/smb/log.smbd");
    add(scratch_ + "/ssh/sshd.log");
    // Walks the same numbers Mount gave its views, from 1 to the count of mount points.
    for (std::size_t i = 1; i <= mountPoints_.size(); ++i) {
        add(scratch_ + "/client" + std::to_string(i) + ".log");
        add(scratch_ + "/client" + std::to_string(i) + ".log.out");
    }
    return logs;
}

// Always throws, so the start routines and Mount end here with the daemons' logs in the message.
void Share::Fail(const std::string& what) const { throw std::runtime_error(what + "\n" + Logs()); }

void ShareTest::SetUp() {
    StartDirTest::SetUp();
    // A missing prerequisite skips the test with its reason before any server is started.
    if (const std::string reason = Share::Unavailable(GetParam()); !reason.empty()) GTEST_SKIP() << reason;
    try {
        share_ = std::make_unique<Share>(GetParam(), dir_ + "/share");
    } catch (const std::exception& error) {
        // A start failure becomes a fatal failure that carries Fail's logs, and SetUp returns with
        // share_ left empty.
        FAIL() << error.what();
    }
}

void ShareTest::TearDown() {
    // The share is destroyed first, so its views are unmounted and its daemons stopped before the
    // base class's teardown runs.
    share_.reset();
    StartDirTest::TearDown();
}

}  // namespace vornik::test
