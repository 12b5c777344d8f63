"""Logging in and out through the GraphQL API of the running server, against
the local stack's MediaWiki."""

import datetime
import email.utils
import pytest

from helpers import post_graphql

DEFAULT_PERMISSIONS = ["member", "log.edit", "log.reorder", "post.edit", "post.move", "file.upload"]
SESSION_QUERY = "{ session { user { id permissions } } }"
LOGIN = "mutation($u: String!, $p: String!) { login(username: $u, password: $p) { user { id permissions } } }"


def graphql(server, text, variables=None, cookie=None):
    return post_graphql(server, text, variables, cookie)


def session_cookie(answer):
    """The orvane_session cookie that the answer leaves in a browser: (value,
    attributes in lower case). Set-Cookie fields apply in order, so the last one
    for the name wins (a request with a valid cookie re-issues it before a
    logout drops it)."""
    headers = answer.raw.headers.getlist("Set-Cookie")
    found = [h for h in headers if h.startswith("orvane_session=")]
    assert found, headers
    parts = [part.strip() for part in found[-1].split(";")]
    attributes = {}
    for part in parts[1:]:
        name, _, value = part.partition("=")
        attributes[name.lower()] = value
    return parts[0].partition("=")[2], attributes


def test_first_login_answers_the_user_and_sets_the_cookie(server, wiki_account):
    user, password = wiki_account
    user_id = user.split("@")[0]
    server.db["core.users"].delete_one({"_id": user_id})  # make this the user's first login

    answer = graphql(server, LOGIN, {"u": user, "p": password})
    assert answer.json() == {"data": {"login": {"user": {"id": user_id, "permissions": DEFAULT_PERMISSIONS}}}}
    cookie, attributes = session_cookie(answer)
    assert len(cookie) == 64 and all(c in "0123456789abcdef" for c in cookie)
    assert "httponly" in attributes and attributes.get("samesite") == "Lax"
    assert server.db["core.users"].find_one({"_id": user_id})["permissions"] == DEFAULT_PERMISSIONS

    # The cookie logs later requests in; a changed permission list shows at once.
    server.db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": ["member", "channel.add"]}})
    later = graphql(server, SESSION_QUERY, cookie=cookie).json()
    assert later == {"data": {"session": {"user": {"id": user_id, "permissions": ["member", "channel.add"]}}}}

    # A later login keeps the stored permissions.
    again = graphql(server, LOGIN, {"u": user, "p": password}).json()
    assert again["data"]["login"]["user"]["permissions"] == ["member", "channel.add"]


@pytest.mark.parametrize("username, password, message", [
    (None, "not-the-password", "Error logging in: "),
    ("", "x", "Username or password not set."),
    (None, "", "Username or password not set."),
])
def test_a_failed_login_gives_no_data_and_the_checks_message(server, wiki_account, username, password, message):
    user = wiki_account[0] if username is None else username
    answer = graphql(server, LOGIN, {"u": user, "p": password})
    body = answer.json()
    assert body["data"] is None
    assert len(body["errors"]) == 1
    assert body["errors"][0]["message"].startswith(message)
    assert body["errors"][0]["path"] == ["login"]
    assert "orvane_session" not in answer.headers.get("Set-Cookie", "")
    if password:
        assert password not in body["errors"][0]["message"]


def test_logout_drops_the_cookie_and_the_old_cookie_is_anonymous(server, wiki_account):
    user, password = wiki_account
    cookie, _ = session_cookie(graphql(server, LOGIN, {"u": user, "p": password}))
    assert graphql(server, SESSION_QUERY, cookie=cookie).json()["data"]["session"]["user"] is not None

    answer = graphql(server, "mutation { logout { user { id } } }", cookie=cookie)
    assert answer.json() == {"data": {"logout": {"user": None}}}
    value, attributes = session_cookie(answer)
    assert value == ""
    assert email.utils.parsedate_to_datetime(attributes["expires"]) < datetime.datetime.now(datetime.timezone.utc)
    assert server.db["core.sessions"].find_one({"_id": cookie}) is None

    after = graphql(server, SESSION_QUERY, cookie=cookie)
    assert after.json() == {"data": {"session": {"user": None}}}
    assert "orvane_session" not in after.headers.get("Set-Cookie", "")


def test_logout_without_login_never_fails(server):
    answer = graphql(server, "mutation { logout { user { id } } }")
    assert answer.json() == {"data": {"logout": {"user": None}}}
