// Running one export: read the log through the API and print it.
#pragma once

#include <ostream>

#include "base/result.h"
#include "client/transport.h"
#include "cmd/taldex-export/command_line.h"

namespace taldex::exporter {

// Prints the log that command names to out in its format. Fails with "there
// is no log \"ID\" on the server", or with the server's or the transport's
// error; nothing is printed then.
base::Status Run(const Command& command, client::Transport& transport, std::ostream& out);

}  // namespace taldex::exporter
