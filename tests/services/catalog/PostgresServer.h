// A throw-away PostgreSQL server for tests: initdb into a temporary folder, a
// free port on the loopback, trust authentication, stopped and removed at the
// end. The server refuses to run as root, so under root it runs as "nobody".
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vev::test {

class TPostgresServer {
 public:
  TPostgresServer() {
    FBin = FindBinaries();
    if (FBin.empty()) return;
    char Pattern[] = "/tmp/vev-pg-XXXXXX";
    if (!::mkdtemp(Pattern)) return;
    FFolder = Pattern;
    if (::geteuid() == 0) {
      const passwd* Nobody = ::getpwnam("nobody");
      if (!Nobody || ::chown(FFolder.c_str(), Nobody->pw_uid, Nobody->pw_gid) != 0) return;
      FUid = Nobody->pw_uid, FGid = Nobody->pw_gid;
    }
    if (Run({FBin + "/initdb", "-D", FFolder + "/data", "-A", "trust", "-U", "vev", "--no-sync",
             "-E", "UTF8", "--locale=C"}) != 0)
      return;
    FPort = FreePort();
    FReady = Start();
  }
  ~TPostgresServer() {
    Stop();
    if (!FFolder.empty()) {
      std::error_code Ec;
      std::filesystem::remove_all(FFolder, Ec);
    }
  }
  TPostgresServer(const TPostgresServer&) = delete;
  TPostgresServer& operator=(const TPostgresServer&) = delete;

  bool Ready() const { return FReady; }
  int Port() const { return FPort; }
  // A URL of the database Name (created by CreateDatabase).
  std::string Url(const std::string& Name) const {
    return "postgresql://vev@127.0.0.1:" + std::to_string(FPort) + "/" + Name;
  }
  bool CreateDatabase(const std::string& Name) const {
    PGconn* C = PQconnectdb(Url("postgres").c_str());
    bool Ok = PQstatus(C) == CONNECTION_OK;
    if (Ok) {
      PGresult* R = PQexec(C, ("CREATE DATABASE " + Name).c_str());
      Ok = PQresultStatus(R) == PGRES_COMMAND_OK;
      PQclear(R);
    }
    PQfinish(C);
    return Ok;
  }

  // Starts the server on its port (again); true once it accepts connections.
  bool Start() {
    if (FServer > 0) return true;
    FServer = Spawn({FBin + "/postgres", "-D", FFolder + "/data", "-p", std::to_string(FPort), "-k",
                     FFolder, "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off"});
    if (FServer <= 0) return false;
    const std::string Ping = "host=127.0.0.1 port=" + std::to_string(FPort) + " dbname=postgres";
    for (int Attempt = 0; Attempt < 600; ++Attempt) {
      if (PQping(Ping.c_str()) == PQPING_OK) return true;
      int Status = 0;
      if (::waitpid(FServer, &Status, WNOHANG) == FServer) {
        FServer = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Stops the server at once (connections are cut, nothing is kept in flight).
  void Stop() {
    if (FServer <= 0) return;
    ::kill(FServer, SIGQUIT);
    int Status = 0;
    while (::waitpid(FServer, &Status, 0) < 0 && errno == EINTR) {
    }
    FServer = -1;
  }

  // Where the server programs are: the newest installed version.
  static std::string FindBinaries() {
    std::vector<std::string> Found;
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator("/usr/lib/postgresql", Ec))
      if (std::filesystem::exists(E.path() / "bin" / "postgres"))
        Found.push_back((E.path() / "bin").string());
    std::sort(Found.begin(), Found.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(std::filesystem::path(A).parent_path().filename().string()) <
             std::stoi(std::filesystem::path(B).parent_path().filename().string());
    });
    return Found.empty() ? "" : Found.back();
  }

 private:
  static int FreePort() {
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    int Port = 0;
    if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 &&
        ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len) == 0)
      Port = ntohs(A.sin_port);
    ::close(S);
    return Port;
  }
  pid_t Spawn(const std::vector<std::string>& Args) const {
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
      const int Null = ::open("/dev/null", O_WRONLY);
      ::dup2(Null, STDOUT_FILENO);
      ::dup2(Null, STDERR_FILENO);
      if (FUid != 0 && (::setgid(FGid) != 0 || ::setuid(FUid) != 0)) ::_exit(126);
      // A test program that dies takes its server with it.
      ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
      ::execv(Argv[0], Argv.data());
      ::_exit(127);
    }
    return Child;
  }
  int Run(const std::vector<std::string>& Args) const {
    const pid_t Child = Spawn(Args);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }

  std::string FBin, FFolder;
  uid_t FUid = 0;
  gid_t FGid = 0;
  int FPort = 0;
  pid_t FServer = -1;
  bool FReady = false;
};

}  // namespace vev::test
