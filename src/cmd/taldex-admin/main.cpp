// taldex-admin: the operator's tool beside the server. Lists users and their
// permissions, grants and revokes permissions, and lists or ends a user's
// sessions, in the database that the server's configuration names.
//
// Exit status 0 on success; 1 with a message on standard error for bad usage
// (with the usage text), an unreadable configuration, an unreachable database
// or a failed operation.
#include <iostream>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "cmd/taldex-admin/command_line.h"
#include "cmd/taldex-admin/run.h"
#include "config/config.h"
#include "session/session.h"
#include "session/stored.h"
#include "store/store.h"

namespace {

int Failed(std::string_view message) {
  std::cerr << "taldex-admin: " << message << '\n';
  return 1;
}

// Connects the database of the configuration with the store's own rules (time
// limit, authentication, default database) and runs the set-up the server runs
// for it: the central indexes and the sessions' and users' collections, which
// keeps their handles here. The other models' set-up is not needed: this tool
// touches no other collection.
base::Status ConnectServerDatabase() {
  const taldex::config::Config config = taldex::config::Global();  // exits 1 when no file loads
  const auto& db = config.Database;
  taldex::session::Register();
  auto connected = taldex::store::ConnectDB(db.Host, db.Port, db.Db, db.Username, db.Password, db.Mechanism);
  if (!connected) {
    return base::Fail("cannot use the database at " + db.Host + ":" + std::to_string(db.Port) + ": " +
                              connected.error().message());
  }
  return base::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace taldex;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto command = admin::ParseCommandLine(args);
  if (!command) {
    std::cerr << "taldex-admin: " << command.error().message() << '\n';
    if (command.error().Is(admin::kBadUsage)) std::cerr << '\n' << admin::UsageText();
    return 1;
  }
  if (command->verb == admin::Verb::kHelp) {
    std::cout << admin::UsageText();
    return 0;
  }
  if (auto connected = ConnectServerDatabase(); !connected) return Failed(connected.error().message());

  const admin::Collections collections{.users = session::UsersCollection(), .sessions = session::SessionsCollection()};
  auto ran = admin::Run(*command, collections, std::cout, base::Now());
  std::cout.flush();
  if (!ran) return Failed(ran.error().message());
  return 0;
}
