#include "base/command_line.h"

#include <boost/program_options.hpp>
#include <fmt/format.h>

namespace base {
namespace po = boost::program_options;
namespace {

// The name under which the operands come back; no option may be named so.
constexpr const char* kOperands = "\x01operands";

// Long options with their value next or after "=", and one-letter aliases
// alone: no guessing of abbreviations, no "-abc" bundles, no "/name".
constexpr int kStyle = po::command_line_style::allow_long | po::command_line_style::long_allow_adjacent |
                       po::command_line_style::long_allow_next | po::command_line_style::allow_short |
                       po::command_line_style::short_allow_next | po::command_line_style::allow_dash_for_short;

po::options_description Describe(std::span<const OptionSpec> specs) {
  po::options_description described;
  for (const OptionSpec& spec : specs) {
    std::string names(spec.name);
    if (spec.alias != 0) names += std::string(",") + spec.alias;
    if (spec.takes_value) {
      described.add_options()(names.c_str(), po::value<std::string>(), "");
    } else {
      described.add_options()(names.c_str(), "");
    }
  }
  described.add_options()(kOperands, po::value<std::vector<std::string>>(), "");
  return described;
}

// The option as the user wrote it ("--server", "-h"), in its long form.
std::string LongForm(std::string_view written, std::span<const OptionSpec> specs) {
  for (const OptionSpec& spec : specs) {
    if (written == fmt::format("--{}", spec.name) || (spec.alias != 0 && written == fmt::format("-{}", spec.alias)))
      return fmt::format("--{}", spec.name);
  }
  return std::string(written);
}

}  // namespace

Result<SplitArguments> SplitCommandLine(std::span<const std::string_view> args, std::span<const OptionSpec> specs) {
  const std::vector<std::string> tokens(args.begin(), args.end());
  po::positional_options_description positional;
  positional.add(kOperands, -1);
  po::parsed_options parsed(nullptr);
  // Program_options reports faults by exceptions; they end here.
  try {
    parsed = po::command_line_parser(tokens).options(Describe(specs)).positional(positional).style(kStyle).run();
  } catch (const po::unknown_option& unknown) {
    return Fail(Error(fmt::format("unknown option \"{}\"", unknown.get_option_name())));
  } catch (const po::invalid_command_line_syntax& syntax) {
    const std::string name = LongForm(syntax.get_option_name(), specs);
    if (syntax.kind() == po::invalid_command_line_syntax::extra_parameter)
      return Fail(Error(fmt::format("{} takes no value", name)));
    return Fail(Error(fmt::format("{} needs a value", name)));
  } catch (const po::error& other) {
    return Fail(Error(other.what()));
  }
  SplitArguments split;
  for (po::option& option : parsed.options) {
    if (option.string_key == kOperands) {
      for (std::string& value : option.value) split.operands.push_back(std::move(value));
    } else if (option.value.empty()) {
      split.options.push_back({.name = option.string_key, .value = std::nullopt});
    } else {
      split.options.push_back({.name = option.string_key, .value = std::move(option.value.front())});
    }
  }
  return split;
}

}  // namespace base
