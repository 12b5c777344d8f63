// Channels: the chat channels in which play happens, one record per name.
//
// Stored layout, collection "common.channels", keys in this order:
//   _id       string  Name
//   logged    bool    Logged
//   hub       bool    Hub
//   event     string  Event, left out when empty
//   location  string  Location, left out when empty
// An edit may store an empty event or location, which reads back as none, the
// same as an absent key.
//
// Operations return copies; a method changes its record only after the
// database accepted the write. Database errors pass up unchanged ("not found"
// for a look-up that finds nothing, the duplicate-key error for a taken name).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace taldex::channel {

inline constexpr base::ErrorKind kInvalidName{"Invalid channel name"};

struct Channel {
  std::string Name;
  bool Logged = false;
  bool Hub = false;
  std::string Event;
  std::string Location;

  // Sets each given field that differs from the record with one $set; writes
  // nothing when none differs.
  base::Status Edit(std::optional<bool> logged, std::optional<bool> hub, const std::optional<std::string>& event,
                    const std::optional<std::string>& location);
  // Deletes the record ("not found" when it is already gone). Logs of the
  // channel stay.
  base::Status Remove() const;

  friend bool operator==(const Channel&, const Channel&) = default;
};

// A name passes when it has 3 bytes or more, or begins with "#".
bool ValidName(std::string_view name);

// Inserts a new channel; "Invalid channel name" for a refused name.
base::Result<Channel> New(const std::string& name, bool logged, bool hub, const std::string& event,
                          const std::string& location);
// The channel with that name, created (hub false, no event or location) when
// there is none; an existing channel is returned as stored. Safe to call for
// the same new name from several requests at once: all get the one channel.
base::Result<Channel> Ensure(const std::string& name, bool logged);
// The channel with that name.
base::Result<Channel> FindName(const std::string& name);
// The channels matching every given filter, in the database's order.
base::Result<std::vector<Channel>> List(std::optional<bool> logged = std::nullopt,
                                        const std::optional<std::string>& event_name = std::nullopt,
                                        const std::optional<std::string>& location_name = std::nullopt);
// The channels whose names are in the list, in the database's order; missing
// names are absent.
base::Result<std::vector<Channel>> ListNames(const std::vector<std::string>& names);

// Registers the set-up function of "common.channels" with the store (idempotent);
// server::RegisterAll calls it in the fixed order.
void Register();

}  // namespace taldex::channel
