// Characters: the role-play characters and the chat nicks they are known by.
//
// Stored layout, collection "common.characters", keys in this order, every
// key always written (empty strings too):
//   _id          string            ID: "C" and the counter auto_increment.Character
//   nicks        array of strings  Nicks, the first the primary one (unique index:
//                                  no two characters share a nick, compared exactly)
//   name         string            Name
//   shortName    string            ShortName
//   author       string            Author (the owner's user ID)
//   description  string            Description (text index)
//
// Within one character no two nicks are equal ignoring case (simple Unicode
// case folding, see nick_fold.h). Operations return copies; a method changes
// its record only after the database accepted the write. Database errors pass
// up unchanged ("not found" for a look-up that finds nothing).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace taldex::character {

inline constexpr base::ErrorKind kMissingFields{"Nick, name, or author name too short or empty"};
inline constexpr base::ErrorKind kNickOccupied{"Nick is occupied"};
inline constexpr base::ErrorKind kNickExists{"Nick already exists"};
inline constexpr base::ErrorKind kNickMissing{"Nick does not exist"};
// AddNick found the stored nicks changed under it on every attempt.
inline constexpr base::ErrorKind kNicksBusy{"Nicks changed meanwhile, try again"};

// How often AddNick tests the nick against the stored list and tries its
// conditional push before it gives up with kNicksBusy: every failed try means
// another change of the character's nicks got in first.
inline constexpr int kNickWriteAttempts = 32;

struct Character {
  std::string ID;
  std::vector<std::string> Nicks;
  std::string Name;
  std::string ShortName;
  std::string Author;
  std::string Description;

  // Whether the character holds the nick, ignoring case.
  bool HasNick(std::string_view nick) const;
  // Adds the nick as given; "Nick already exists" when one equal ignoring case
  // is stored. Another character holding it exactly is refused by the database.
  // One atomic update, conditional on the nicks tested, so concurrent additions
  // of one nick in any case store it once. On success Nicks is the stored list.
  base::Status AddNick(const std::string& nick);
  // Removes the held nick equal to it ignoring case, every stored copy of it;
  // "Nick does not exist" when none is. The last nick may go. On success
  // Nicks is the stored list.
  base::Status RemoveNick(const std::string& nick);
  // Sets name, short name and description where the argument is not empty and
  // differs; writes nothing when nothing differs.
  base::Status Edit(const std::string& name, const std::string& short_name, const std::string& description);
  // Deletes the character. Logs that list it stay.
  base::Status Remove() const;

  friend bool operator==(const Character&, const Character&) = default;
};

// Creates a character with one nick. Empty nick, name or author: "Nick, name,
// or author name too short or empty"; a nick another character holds exactly:
// "Nick is occupied". An empty short name becomes the name up to its first space.
base::Result<Character> New(const std::string& nick, const std::string& name, const std::string& short_name,
                            const std::string& author, const std::string& description);
base::Result<Character> FindID(const std::string& id);
// The character holding exactly that nick.
base::Result<Character> FindNick(const std::string& nick);
base::Result<std::vector<Character>> List();
base::Result<std::vector<Character>> ListIDs(const std::vector<std::string>& ids);
// The characters holding at least one of the nicks exactly, each once.
base::Result<std::vector<Character>> ListNicks(const std::vector<std::string>& nicks);
// The characters matching every given condition: one of the ids, one of the
// nicks, one of the full names, the author, a word search in the description
// (needs the database's text search), and with logged true only those that at
// least one log lists. Empty lists set no condition; logged false sets none.
base::Result<std::vector<Character>> ListFilter(const std::vector<std::string>& ids,
                                                const std::vector<std::string>& nicks,
                                                const std::vector<std::string>& names,
                                                const std::optional<std::string>& author,
                                                const std::optional<std::string>& search, std::optional<bool> logged);

// Registers the set-up function of "common.characters" with the store (idempotent);
// server::RegisterAll calls it in the fixed order.
void Register();

}  // namespace taldex::character
