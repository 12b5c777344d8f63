// The options and operands of a command line, split by Boost.Program_options
// in the way the project's tools read them:
//   - long options, "--name"; a short alias where given ("-h");
//   - a value as the next argument or after "=" ("--server URL",
//     "--server=URL"); an option without a value takes none;
//   - options anywhere among the operands; "--" ends them, so a later
//     argument that starts with "-" is an operand, and "-" alone is one;
//   - no abbreviations ("--serv" is unknown) and no bundled short options.
// What each option means, and whether it may repeat, is the tool's own: the
// options come back in the order given, repeats included.
//
//   constexpr base::OptionSpec kOptions[] = {{.name = "server", .takes_value = true}, {.name = "help", .alias = 'h'}};
//   auto split = base::SplitCommandLine(args, kOptions);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

struct OptionSpec {
  std::string_view name;     // without the dashes: "server"
  bool takes_value = false;  // "--server URL"; else a plain switch
  char alias = 0;            // a one-letter alias ('h' for "-h"), or none
};

struct GivenOption {
  std::string name;                  // the option's long name, whichever way it was written
  std::optional<std::string> value;  // for the options that take one
};

struct SplitArguments {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
};

// The arguments (without the program name) split by the specs, or the first
// fault, with its message:
//   unknown option "--NAME"
//   --NAME needs a value
//   --NAME takes no value
Result<SplitArguments> SplitCommandLine(std::span<const std::string_view> args, std::span<const OptionSpec> specs);

}  // namespace base
