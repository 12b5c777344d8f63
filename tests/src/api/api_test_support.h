// Helpers of the API tests: a database of its own with the collections the
// API uses, users written directly (as whoever runs the server does), request
// contexts with a logged-in or anonymous session, the stored change history,
// and GraphQL requests run in-process against the real schema and resolver,
// each with the loaders the "/graphql" endpoint gives it.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/executor.h"
#include "api/loader/request.h"
#include "api/resolver/resolver.h"
#include "api/schema/schema.h"
#include "base/context.h"
#include "base/task.h"
#include "base/time.h"
#include "model/change/change.h"
#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/counter/counter.h"
#include "model/log/derivation.h"
#include "model/log/log.h"
#include "mongo/builder.h"
#include "session/session.h"
#include "support/db_fixture.h"

namespace taldex::api::testing {

// A logged-in session of user_id (an empty ID: nobody logged in), in a
// context of its own. The session sets no cookies.
inline base::Context ContextOf(const std::string& user_id) {
  auto session = user_id.empty()
                     ? std::make_shared<session::Session>(nullptr)
                     : std::make_shared<session::Session>(nullptr, std::string(64, 'a'), base::Now(), user_id);
  return session::contextWithSession(base::Context(), std::move(session));
}

// The executor of the server: the joined schema files and the root resolver.
inline std::shared_ptr<const graphql::Executor> ServerExecutor() {
  static const std::shared_ptr<const graphql::Executor> executor = [] {
    auto made = NewExecutor(schema::String(), resolver::Resolver());
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : nullptr;
  }();
  return executor;
}

// The answer to one request, as the "/graphql" endpoint encodes it, run
// exactly under ctx (no loaders unless ctx has them).
inline boost::json::object ExecuteIn(const base::Context& ctx, std::string_view query,
                                     boost::json::object variables = {}) {
  auto executor = ServerExecutor();
  if (!executor) return {};
  return executor->Execute(ctx, {.query = query, .operation_name = {}, .variables = std::move(variables)}).ToJSON();
}

// The answer to one request under ctx with the loaders of a fresh request, as
// the "/graphql" endpoint runs it.
inline boost::json::object Execute(const base::Context& ctx, std::string_view query,
                                   boost::json::object variables = {}) {
  return ExecuteIn(loader::WithRequestLoaders(ctx), query, std::move(variables));
}

// The messages of an answer's errors, in order.
inline std::vector<std::string> ErrorMessages(const boost::json::object& answer) {
  std::vector<std::string> messages;
  if (const auto* errors = answer.if_contains("errors"))
    for (const auto& error : errors->as_array()) messages.emplace_back(error.at("message").as_string());
  return messages;
}

class ApiTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    channel::Register();
    counter::Register();
    session::Register();
    change::Register();
    character::Register();
    log::Register();
    SetupStore();
    // A scheduled refresh of the logs' characters runs at once, not after a minute.
    log::SetScheduleDelayForTesting(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    // Change submissions and derivations land in this test's database.
    log::WaitDerivationsIdleForTesting();
    base::WaitBackgroundIdle();
    log::SetScheduleDelayForTesting(std::nullopt);
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "api"; }

  // Stores the user with these permissions.
  void AddUser(const std::string& id, const std::vector<std::string>& permissions) {
    mongo::Builder user;
    user.Str("_id", id).Strings("permissions", permissions);
    auto inserted = db().GetCollection("core.users").InsertOne(std::move(user).Build().view());
    ASSERT_TRUE(inserted) << inserted.error().message();
  }

  // Every stored change record, by ID, once the background submissions ended.
  std::vector<mongo::Doc> History() const {
    base::WaitBackgroundIdle();
    mongo::Builder by_id;
    by_id.Int("_id", 1);
    auto found = db().GetCollection("common.history").Find(mongo::Doc(), mongo::FindOptions().Sort(by_id.view()));
    EXPECT_TRUE(found) << found.error().message();
    return found ? std::move(*found) : std::vector<mongo::Doc>{};
  }

  // A stored change without its ID and time, which vary: model, op, author,
  // objectId and data, as JSON.
  static std::string ChangeJson(const mongo::Doc& change) {
    mongo::Builder kept;
    for (mongo::Element element : change.view())
      if (element.key() != "_id" && element.key() != "time") kept.Value(element.key(), element);
    return std::move(kept).Build().view().ToJson();
  }

  std::vector<std::string> HistoryJson() const {
    std::vector<std::string> changes;
    for (const mongo::Doc& change : History()) changes.push_back(ChangeJson(change));
    return changes;
  }
};

}  // namespace taldex::api::testing
