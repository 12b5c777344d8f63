#include "s3/error.h"

#include <gtest/gtest.h>

#include "s3/client.h"

namespace s3 {
namespace {

TEST(ErrorText, FromStoreBodies) {
  struct Case {
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchBucket</Code>"
       "<Message>The specified bucket does not exist</Message><BucketName>x</BucketName></Error>",
       "NoSuchBucket: The specified bucket does not exist"},
      {"<Error><Code>AccessDenied</Code></Error>", "AccessDenied"},
      {"<Error><Code>InvalidArgument</Code><Message>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</Message></Error>",
       "InvalidArgument: a <b> & \"c\" 'd'"},
      {"<Error><Message>no code</Message></Error>", ""},
      {"<html>Bad gateway</html>", ""},
      {"", ""},
      {"<Error><Code>Truncated", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorTextFromBody(c.body), c.text) << c.body;
}

TEST(ErrorText, StatusErrorFallsBackToStatusAndMarksNotFound) {
  const base::Error missing = StatusError(404, "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>");
  EXPECT_EQ(missing.message(), "NoSuchKey: gone");
  EXPECT_TRUE(missing.Is(kNotFound));

  const base::Error bare = StatusError(404, "");
  EXPECT_EQ(bare.message(), "HTTP status 404");
  EXPECT_TRUE(bare.Is(kNotFound));

  const base::Error denied = StatusError(403, "");
  EXPECT_EQ(denied.message(), "HTTP status 403");
  EXPECT_FALSE(denied.Is(kNotFound));
}

}  // namespace
}  // namespace s3
