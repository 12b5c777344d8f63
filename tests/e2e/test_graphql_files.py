"""Files through the GraphQL API of the running server, with contents uploaded
to "/upload" and kept in the stack's object store: reads by ID for anyone,
the list rules, file writes whose every refusal is "Unauthorized" and which
record no change, and a removal against an object store that refuses deletes,
which keeps the record until the store takes the delete."""

import os
import urllib.parse

import requests

from helpers import REQUEST_GUARD_SECONDS, graphql, messages, s3_request, stored_session, unavailable, unique

FILE = "id kind time public name mimeType size author url"


def upload(server, cookie, name, contents=b"hello", mime_type="text/plain"):
    answer = requests.post(server.url + "/upload", files={"file": (name, contents, mime_type)},
                           cookies={"orvane_session": cookie}, timeout=REQUEST_GUARD_SECONDS)
    assert answer.status_code == 200, answer.text
    return answer.json()


def object_key(url):
    """The object's key in the bucket: the path of its public URL."""
    return urllib.parse.urlparse(url).path.lstrip("/")


def names(answer):
    return [file["name"] for file in answer["data"]["files"]]


def test_files_are_read_listed_edited_and_removed(server, login):
    user_id, cookie = login(["member", "file.upload"])
    other = unique("e2e-other")
    other_cookie = stored_session(server.db, other, ["member", "file.upload"])
    tag = unique("")
    mine_private = upload(server, cookie, f"mine private {tag}.txt")
    mine_public = upload(server, cookie, f"mine public {tag}.png", b"\x89PNG", "image/png")
    theirs_private = upload(server, other_cookie, f"theirs private {tag}.txt")
    theirs_public = upload(server, other_cookie, f"theirs public {tag}.txt")
    for cookie_of, record in ((cookie, mine_public), (other_cookie, theirs_public)):
        made = graphql(server, "mutation($id: String!) { editFile(input: {id: $id, public: true}) { public name } }",
                       {"id": record["id"]}, cookie=cookie_of)
        assert made == {"data": {"editFile": {"public": True, "name": record["name"]}}}

    # By ID, for anyone, public or not: the record as the upload answered it, in UTC.
    read = graphql(server, f"query($id: String!) {{ file(id: $id) {{ {FILE} }} }}", {"id": theirs_private["id"]})
    stored_time = server.db["file.headers"].find_one({"_id": theirs_private["id"]})["time"]
    assert read == {"data": {"file": {**theirs_private,
                                      "time": stored_time.strftime("%Y-%m-%dT%H:%M:%S.%f").rstrip("0").rstrip(".") + "Z"}}}

    def listed(filter_, cookie_of=None):
        answer = graphql(server, "query($f: FilesFilter) { files(filter: $f) { name } }", {"f": filter_},
                         cookie=cookie_of)
        assert "errors" not in answer, answer
        return [name for name in names(answer) if tag in name]

    # Newest first, by the list rules.
    assert listed(None) == [theirs_public["name"], mine_public["name"]]
    assert listed({"public": True}) == [theirs_public["name"], mine_public["name"]]
    assert listed(None, cookie) == [mine_public["name"], mine_private["name"]]
    assert listed({"public": False}, cookie) == [mine_private["name"]]
    assert listed({"public": True}, cookie) == [theirs_public["name"], mine_public["name"]]
    assert listed({"public": True, "mimeTypes": ["image/png"]}, cookie) == [mine_public["name"]]
    assert listed({"mimeTypes": ["text/plain"]}, cookie) == [mine_private["name"]]
    assert listed({"mimeTypes": ["text/plain"]}) == [theirs_public["name"]]
    assert listed({"public": False}, other_cookie) == [theirs_private["name"]]
    refused = graphql(server, "{ files(filter: {public: false}) { name } }")
    assert refused["data"] is None and messages(refused) == ["You cannot"]

    renamed = graphql(server, f'mutation($id: String!) {{ editFile(input: {{id: $id, name: "renamed {tag}"}}) '
                              f'{{ {FILE} }} }}', {"id": mine_public["id"]}, cookie=cookie)
    assert renamed["data"]["editFile"]["name"] == f"renamed {tag}"
    assert renamed["data"]["editFile"]["public"] is True, "only the name changes"
    assert server.db["file.headers"].find_one({"_id": mine_public["id"]})["name"] == f"renamed {tag}"

    key = object_key(mine_private["url"])
    assert s3_request("GET", key).content == b"hello"
    removed = graphql(server, f"mutation($id: String!) {{ removeFile(id: $id) {{ {FILE} }} }}",
                      {"id": mine_private["id"]}, cookie=cookie)
    assert removed["data"]["removeFile"]["url"] is None
    assert removed["data"]["removeFile"]["name"] == mine_private["name"]
    assert removed["data"]["removeFile"]["author"] == user_id
    assert server.db["file.headers"].find_one({"_id": mine_private["id"]}) is None
    assert s3_request("GET", key).status_code == 404
    again = graphql(server, "mutation($id: String!) { removeFile(id: $id) { id } }", {"id": mine_private["id"]},
                    cookie=cookie)
    assert again["data"] is None and messages(again) == ["not found"]
    assert server.db["common.history"].count_documents({"objectId": {"$in": [mine_private["id"], mine_public["id"]]}}) == 0


def test_every_refused_file_write_is_unauthorized_and_changes_nothing(server, login):
    owner_cookie = stored_session(server.db, unique("e2e-owner"), ["member", "file.upload"])
    record = upload(server, owner_cookie, unique("kept") + ".txt")
    before = server.db["file.headers"].find_one({"_id": record["id"]})
    _, member_cookie = login(["member", "file.upload"])
    no_member_cookie = stored_session(server.db, unique("e2e-nomember"), ["file.edit", "file.remove", "Member"])
    for cookie in [None, "f" * 64, member_cookie, no_member_cookie]:
        for text in ['mutation($id: String!) { editFile(input: {id: $id, name: "taken", public: true}) { id } }',
                     "mutation($id: String!) { removeFile(id: $id) { id } }"]:
            answer = graphql(server, text, {"id": record["id"]}, cookie=cookie)
            assert answer["data"] is None, text
            assert messages(answer) == ["Unauthorized"], text
    assert server.db["file.headers"].find_one({"_id": record["id"]}) == before
    assert s3_request("GET", object_key(record["url"])).status_code == 200

    # The owner permissions let another member through.
    editor_cookie = stored_session(server.db, unique("e2e-editor"), ["member", "file.edit", "file.remove"])
    edited = graphql(server, 'mutation($id: String!) { editFile(input: {id: $id, public: true}) { name public } }',
                     {"id": record["id"]}, cookie=editor_cookie)
    assert edited == {"data": {"editFile": {"name": record["name"], "public": True}}}
    removed = graphql(server, "mutation($id: String!) { removeFile(id: $id) { url } }", {"id": record["id"]},
                      cookie=editor_cookie)
    assert removed == {"data": {"removeFile": {"url": None}}}
    assert s3_request("GET", object_key(record["url"])).status_code == 404


def test_a_store_that_refuses_deletes_keeps_the_record_until_it_takes_the_delete(start_server):
    access = os.environ.get("TALDEX_S3_NO_DELETE_ACCESS_KEY", "")
    secret = os.environ.get("TALDEX_S3_NO_DELETE_SECRET_KEY", "")
    if not access or not secret:
        unavailable("TALDEX_S3_NO_DELETE_ACCESS_KEY not set; source the stack's env.sh")
    user = unique("e2e-keeper")
    sessions = {}

    def prepare(db):
        sessions["cookie"] = stored_session(db, user, ["member", "file.upload"])

    # A server whose object-store key may store and read but not delete.
    refusing = start_server(prepare=prepare, config_changes={"space": {"accessKey": access, "secretKey": secret}})
    cookie = sessions["cookie"]
    record = upload(refusing, cookie, "kept.txt", b"still readable")
    key = object_key(record["url"])
    for _ in range(2):
        answer = graphql(refusing, "mutation($id: String!) { removeFile(id: $id) { id url } }", {"id": record["id"]},
                         cookie=cookie)
        assert answer["data"] is None
        assert len(messages(answer)) == 1 and messages(answer)[0].startswith("AccessDenied"), answer
        assert refusing.db["file.headers"].find_one({"_id": record["id"]})["url"] == record["url"], "the record stays"
        assert s3_request("GET", key).content == b"still readable"
        found = graphql(refusing, "query($id: String!) { file(id: $id) { url } }", {"id": record["id"]})
        assert found == {"data": {"file": {"url": record["url"]}}}
    stored = [refusing.db[name].find() for name in ("file.headers", "core.users", "core.sessions")]
    stored = [list(documents) for documents in stored]

    # The operator gives the server a key that may delete; the same records.
    def carry_over(db):
        for name, documents in zip(("file.headers", "core.users", "core.sessions"), stored):
            db[name].insert_many(documents)

    taking = start_server(prepare=carry_over)
    removed = graphql(taking, "mutation($id: String!) { removeFile(id: $id) { name url } }", {"id": record["id"]},
                      cookie=cookie)
    assert removed == {"data": {"removeFile": {"name": "kept.txt", "url": None}}}
    assert taking.db["file.headers"].find_one({"_id": record["id"]}) is None
    assert s3_request("GET", key).status_code == 404
