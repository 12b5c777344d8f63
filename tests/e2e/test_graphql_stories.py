"""Stories, chapters and tags through the GraphQL API of the running server:
writes by the wiki account logged in (its permissions granted in the
database) and by users whose sessions are written into the database, reads by
anyone, the stored documents, the change records in "common.history" with
their exact data documents, and the server's log lines."""

import datetime
import re

import pytest

from helpers import graphql, messages, stored_session, unique, wait_for_history

STORY = "id name author open listed category tags { kind name } createdDate fictionalDate updatedDate"
CHAPTER = "id title author source createdDate fictionalDate editedDate"
STORY_KEYS = ["_id", "author", "name", "category", "open", "listed", "tags", "createdDate", "fictionalDate",
              "updatedDate"]
CHAPTER_KEYS = ["_id", "storyId", "title", "author", "source", "createdDate", "fictionalDate", "editedDate"]


def server_clock(text):
    """A time the server made just now: RFC 3339 in the server's own offset."""
    when = datetime.datetime.fromisoformat(text)
    assert when.utcoffset() == when.astimezone().utcoffset(), text
    assert abs(datetime.datetime.now(datetime.timezone.utc) - when) < datetime.timedelta(minutes=5), text
    return when


def as_stored(when):
    """How the database gives a time back: UTC, whole milliseconds."""
    millis = when.astimezone(datetime.timezone.utc).replace(microsecond=when.microsecond // 1000 * 1000)
    text = millis.strftime("%Y-%m-%dT%H:%M:%S")
    if millis.microsecond:
        text += f".{millis.microsecond // 1000:03d}".rstrip("0")
    return text + "Z"


def changes_about(server, object_ids, name):
    """How many change records name one of the objects, or carry name as a
    story's name or a chapter's title (writes that would make a new object)."""
    return server.db["common.history"].count_documents(
        {"$or": [{"objectId": {"$in": object_ids}}, {"data.name": name}, {"data.title": name}]})


def in_any_order(changes):
    """Change records in a fixed order: their IDs follow the order in which
    the background submissions got through, which need not be that of the
    mutations."""
    return sorted(changes, key=repr)


def add_story(server, cookie, **fields):
    fields.setdefault("name", unique("e2e story"))
    fields.setdefault("category", "Story")
    answer = graphql(server, f"mutation($in: StoryAddInput!) {{ addStory(input: $in) {{ {STORY} }} }}",
                     {"in": fields}, cookie=cookie)
    assert "errors" not in answer, answer
    return answer["data"]["addStory"]


def add_chapter(server, cookie, story_id, **fields):
    fields = {"storyId": story_id, "title": "A chapter", "source": "Text.", **fields}
    answer = graphql(server, f"mutation($in: ChapterAddInput!) {{ addChapter(input: $in) {{ {CHAPTER} }} }}",
                     {"in": fields}, cookie=cookie)
    assert "errors" not in answer, answer
    return answer["data"]["addChapter"]


def test_story_writes_and_reads_with_their_change_records(server, login):
    user_id, cookie = login(["member"])
    name = unique("e2e story")

    added = add_story(server, cookie, name=name, category="Background", listed=True,
                      tags=[{"kind": "Character", "name": "Ada Lovelace"}, {"kind": "Location", "name": "Hall"}],
                      fictionalDate="2018-06-01T12:00:00+02:00")
    story_id = added["id"]
    assert re.fullmatch(r"S[0-9a-z]{15}", story_id)
    created = server_clock(added["createdDate"])
    assert added == {"id": story_id, "name": name, "author": user_id, "open": False, "listed": True,
                     "category": "Background",
                     "tags": [{"kind": "Character", "name": "Ada Lovelace"}, {"kind": "Location", "name": "Hall"}],
                     "createdDate": added["createdDate"], "fictionalDate": "2018-06-01T12:00:00+02:00",
                     "updatedDate": added["createdDate"]}

    # Read back by anyone: UTC, milliseconds; the stored document in its layout.
    read = graphql(server, f"query($id: String!) {{ story(id: $id) {{ {STORY} chapters {{ id }} }} }}", {"id": story_id})
    assert read == {"data": {"story": {**added, "createdDate": as_stored(created), "updatedDate": as_stored(created),
                                       "fictionalDate": "2018-06-01T10:00:00Z", "chapters": []}}}
    stored = server.db["story.stories"].find_one({"_id": story_id})
    assert list(stored) == STORY_KEYS
    assert stored["tags"] == [{"kind": "Character", "name": "Ada Lovelace"}, {"kind": "Location", "name": "Hall"}]
    assert [list(tag) for tag in stored["tags"]] == [["kind", "name"], ["kind", "name"]]
    listed = graphql(server, "query($a: String) { stories(filter: {author: $a, category: Background}) { id } }",
                     {"a": user_id})
    assert {"id": story_id} in listed["data"]["stories"]
    tags = graphql(server, "{ tags { kind name } }")["data"]["tags"]
    assert {"kind": "Character", "name": "Ada Lovelace"} in tags and tags == sorted(tags, key=lambda t: (t["kind"], t["name"]))

    tagged = graphql(server, 'mutation($id: String!) { addStoryTag(input: {id: $id, tag: {kind: Event, name: "War"}}) '
                             '{ tags { kind name } } }', {"id": story_id}, cookie=cookie)
    assert tagged["data"]["addStoryTag"]["tags"][-1] == {"kind": "Event", "name": "War"}
    untagged = graphql(server, 'mutation($id: String!) { removeStoryTag(input: {id: $id, tag: {kind: Location, '
                               'name: "Hall"}}) { tags { name } } }', {"id": story_id}, cookie=cookie)
    assert untagged["data"]["removeStoryTag"]["tags"] == [{"name": "Ada Lovelace"}, {"name": "War"}]

    edited = graphql(server, "mutation($in: StoryEditInput!) { editStory(input: $in) { name author category open } }",
                     {"in": {"id": story_id, "category": "News", "author": "someone else", "open": True}},
                     cookie=cookie)
    assert edited == {"data": {"editStory": {"name": name, "author": user_id, "category": "News", "open": True}}}

    chapter = add_chapter(server, cookie, story_id, title="One", source="# One\n\nText.",
                          fictionalDate="2018-06-02T08:30:00.25Z")
    chapter_id = chapter["id"]
    assert re.fullmatch(r"SC[0-9a-z]{22}", chapter_id)
    posted = server_clock(chapter["createdDate"])
    assert chapter == {"id": chapter_id, "title": "One", "author": user_id, "source": "# One\n\nText.",
                       "createdDate": chapter["createdDate"], "fictionalDate": "2018-06-02T08:30:00.25Z",
                       "editedDate": chapter["createdDate"]}
    assert list(server.db["story.chapters"].find_one({"_id": chapter_id})) == CHAPTER_KEYS
    moved = graphql(server, "query($id: String!) { story(id: $id) { updatedDate chapters { id title } } }",
                    {"id": story_id})
    assert moved == {"data": {"story": {"updatedDate": as_stored(posted),
                                        "chapters": [{"id": chapter_id, "title": "One"}]}}}

    rewritten = graphql(server, 'mutation($id: String!) { editChapter(input: {id: $id, source: "New text."}) '
                                '{ title source editedDate } }', {"id": chapter_id}, cookie=cookie)
    assert rewritten["data"]["editChapter"]["title"] == "One"
    assert rewritten["data"]["editChapter"]["source"] == "New text."
    assert server_clock(rewritten["data"]["editChapter"]["editedDate"]) >= posted

    removed_story = graphql(server, "mutation($id: String!) { removeStory(id: $id) { name chapters { id } } }",
                            {"id": story_id}, cookie=cookie)
    assert removed_story == {"data": {"removeStory": {"name": name, "chapters": [{"id": chapter_id}]}}}
    gone = graphql(server, "query($id: String!) { story(id: $id) { id } }", {"id": story_id})
    assert gone["data"] == {"story": None} and messages(gone) == ["not found"]
    kept = graphql(server, "query($id: String!) { chapter(id: $id) { title } }", {"id": chapter_id})
    assert kept == {"data": {"chapter": {"title": "One"}}}, "a removed story's chapters stay"
    removed_chapter = graphql(server, "mutation($id: String!) { removeChapter(id: $id) { title source } }",
                              {"id": chapter_id}, cookie=cookie)
    assert removed_chapter == {"data": {"removeChapter": {"title": "One", "source": "New text."}}}

    def change(model, op, object_id, data=None):
        record = {"model": model, "op": op, "author": user_id, "objectId": object_id}
        if data is not None:
            record["data"] = data
        return record

    assert in_any_order(wait_for_history(server, story_id, 5)) == in_any_order([
        change("Story", "add", story_id, {"name": name, "category": "Background", "author": None}),
        change("Story", "add.tag", story_id, {"kind": "Event", "name": "War"}),
        change("Story", "remove.tag", story_id, {"kind": "Location", "name": "Hall"}),
        change("Story", "edit", story_id, {"name": None, "category": "News", "author": "someone else",
                                           "fictionalDate": None, "open": True, "listed": None}),
        change("Story", "remove", story_id),
    ])
    assert in_any_order(wait_for_history(server, chapter_id, 3)) == in_any_order([
        change("Chapter", "add", chapter_id, {"title": "One", "author": user_id,
                                              "fictionalDate": datetime.datetime(2018, 6, 2, 8, 30, 0, 250000)}),
        change("Chapter", "edit", chapter_id, {"title": None, "source": "New text.", "fictionalDate": None}),
        change("Chapter", "remove", chapter_id),
    ])
    assert list(server.db["common.history"].find_one({"objectId": story_id, "op": "edit"})["data"]) == [
        "name", "category", "author", "fictionalDate", "open", "listed"]

    server.wait_for_log(f"op=remove id={story_id} ")
    lines = [line for line in server.wait_for_log(f"op=remove id={chapter_id} ").splitlines()
             if f"id={story_id} " in line or f"id={chapter_id} " in line]
    pattern = (r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Change: time=\[\w{3} \w{3} \d\d \d\d:\d\d \S+\] "
               r"model=(Story|Chapter) op=([\w.]+) id=\S+ author=" + re.escape(user_id) + "$")
    assert sorted(re.match(pattern, line).group(1, 2) for line in lines) == sorted([
        ("Story", "add"), ("Story", "add.tag"), ("Story", "remove.tag"), ("Story", "edit"), ("Chapter", "add"),
        ("Chapter", "edit"), ("Story", "remove"), ("Chapter", "remove")]), lines


def test_a_chapter_added_to_a_closed_story_of_another_owner_is_added_with_a_warning(server, login):
    user_id, cookie = login(["member"])
    owner = unique("e2e-owner")
    owner_cookie = stored_session(server.db, owner, ["member"])
    story = add_story(server, owner_cookie, name='Closed "shut" story')
    chapter = add_chapter(server, cookie, story["id"], title="Uninvited")
    assert chapter["author"] == user_id
    server.wait_for_log(f'WARNING: AddChapter is breaking Open rules (story.id="{story["id"]}", '
                        f'story.name="Closed \\"shut\\" story", chapter.author="{user_id}", '
                        f'chapter.title="Uninvited")')
    read = graphql(server, "query($id: String!) { story(id: $id) { updatedDate chapters { id } } }",
                   {"id": story["id"]})
    assert read["data"]["story"] == {"updatedDate": as_stored(server_clock(chapter["createdDate"])),
                                     "chapters": [{"id": chapter["id"]}]}


def test_unlisted_stories_need_a_login_and_another_authors_the_permission(server, login):
    user_id, cookie = login(["member"])
    other = unique("e2e-other")
    other_cookie = stored_session(server.db, other, ["member"])
    own = add_story(server, cookie, name=unique("own hidden"))
    theirs = add_story(server, other_cookie, name=unique("their hidden"))
    shown = add_story(server, other_cookie, name=unique("their shown"), listed=True)

    def names(answer):
        return [story["name"] for story in answer["data"]["stories"]]

    query = "query($f: StoriesFilter) { stories(filter: $f) { name } }"
    anonymous = graphql(server, query, {"f": {"unlisted": True}})
    assert anonymous["data"] is None and messages(anonymous) == ["Unauthorized"]
    assert own["name"] in names(graphql(server, query, {"f": {"unlisted": True}}, cookie=cookie))
    assert own["name"] not in names(graphql(server, query, {"f": {}}, cookie=cookie))
    assert shown["name"] in names(graphql(server, query, {"f": {"author": other}}))
    refused = graphql(server, query, {"f": {"unlisted": True, "author": other}}, cookie=cookie)
    assert refused["data"] is None and messages(refused) == ["Permission denied"]
    server.db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": ["member", "story.unlisted"]}})
    allowed = graphql(server, query, {"f": {"unlisted": True, "author": other}}, cookie=cookie)
    assert names(allowed) == [theirs["name"]]


def test_writes_need_a_login_with_a_first_permission(server, login):
    owner_cookie = stored_session(server.db, unique("e2e-owner"), ["member"])
    story = add_story(server, owner_cookie, tags=[{"kind": "Event", "name": "War"}])
    chapter = add_chapter(server, owner_cookie, story["id"])
    before = (server.db["story.stories"].find_one({"_id": story["id"]}),
              server.db["story.chapters"].find_one({"_id": chapter["id"]}))
    # The records of these two writes land in the background: wait for them first.
    assert wait_for_history(server, story["id"], 1) and wait_for_history(server, chapter["id"], 1)
    name = unique("e2e refused")
    history_before = changes_about(server, [story["id"], chapter["id"]], name)
    mutations = [
        'mutation { addStory(input: {name: "NAME", category: Story}) { id } }',
        'mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: "Peace"}}) { id } }',
        'mutation { removeStoryTag(input: {id: "SID", tag: {kind: Event, name: "War"}}) { id } }',
        'mutation { editStory(input: {id: "SID", name: "NAME"}) { id } }',
        'mutation { removeStory(id: "SID") { id } }',
        'mutation { addChapter(input: {storyId: "SID", title: "NAME", source: ""}) { id } }',
        'mutation { editChapter(input: {id: "CID", title: "NAME"}) { id } }',
        'mutation { removeChapter(id: "CID") { id } }',
    ]
    _, stranger_cookie = login(["chapter.view", "Member", "story.view"])
    for cookie in [None, stranger_cookie, "f" * 64]:
        for mutation in mutations:
            text = mutation.replace("SID", story["id"]).replace("CID", chapter["id"]).replace("NAME", name)
            answer = graphql(server, text, cookie=cookie)
            assert answer["data"] is None, text
            assert messages(answer) == ["Unauthorized"], text
    assert (server.db["story.stories"].find_one({"_id": story["id"]}),
            server.db["story.chapters"].find_one({"_id": chapter["id"]})) == before
    assert server.db["story.stories"].count_documents({"name": name}) == 0
    assert server.db["story.chapters"].count_documents({"title": name}) == 0
    assert changes_about(server, [story["id"], chapter["id"]], name) == history_before


OWNER_RULES = {
    # mutation on the owner's story SID / chapter CID: the permissions that let another user through
    "addStory as another author": ('mutation { addStory(input: {name: "N", category: Story, author: "OWNER"}) { id } }',
                                   ["story.add"]),
    "addStoryTag": ('mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: "Peace"}}) { id } }',
                    ["member", "story.edit"]),
    "removeStoryTag": ('mutation { removeStoryTag(input: {id: "SID", tag: {kind: Event, name: "War"}}) { id } }',
                       ["member", "story.edit"]),
    "editStory": ('mutation { editStory(input: {id: "SID", name: "Renamed"}) { id } }', ["member", "story.edit"]),
    "removeStory": ('mutation { removeStory(id: "SID") { id } }', ["member", "story.remove"]),
    "addChapter as another author": ('mutation { addChapter(input: {storyId: "SID", title: "T", source: "", '
                                     'author: "OWNER"}) { id } }', ["chapter.add"]),
    "editChapter": ('mutation { editChapter(input: {id: "CID", title: "Renamed"}) { id } }', ["member", "chapter.edit"]),
    "removeChapter": ('mutation { removeChapter(id: "CID") { id } }', ["member", "chapter.edit"]),
}


@pytest.mark.parametrize("mutation, permissions", OWNER_RULES.values(), ids=OWNER_RULES.keys())
def test_owner_rules_answer_permission_denied_and_their_permission_lets_through(server, login, mutation, permissions):
    owner = unique("e2e-owner")
    owner_cookie = stored_session(server.db, owner, ["member"])
    story = add_story(server, owner_cookie, tags=[{"kind": "Event", "name": "War"}])
    chapter = add_chapter(server, owner_cookie, story["id"])
    text = mutation.replace("SID", story["id"]).replace("CID", chapter["id"]).replace("OWNER", owner)
    before = (server.db["story.stories"].find_one({"_id": story["id"]}),
              server.db["story.chapters"].find_one({"_id": chapter["id"]}),
              server.db["story.stories"].count_documents({}), server.db["story.chapters"].count_documents({}))
    # A member who is neither the owner nor holds the rule's permission.
    _, cookie = login(["member", "story.unlisted"])
    refused = graphql(server, text, cookie=cookie)
    assert refused["data"] is None and messages(refused) == ["Permission denied"]
    assert (server.db["story.stories"].find_one({"_id": story["id"]}),
            server.db["story.chapters"].find_one({"_id": chapter["id"]}),
            server.db["story.stories"].count_documents({}), server.db["story.chapters"].count_documents({})) == before
    recorded = {object_id: len(wait_for_history(server, object_id, 1)) for object_id in (story["id"], chapter["id"])}
    user_id, cookie = login(permissions)
    done = graphql(server, text, cookie=cookie)
    assert "errors" not in done, done
    object_id = next(iter(done["data"].values()))["id"]
    changes = wait_for_history(server, object_id, recorded.get(object_id, 0) + 1)
    assert changes[-1]["author"] == user_id, "the change names the caller"


BAD_INPUT = {
    # what: (mutation or query, the exact messages)
    "a date without zone": ('mutation { addStory(input: {name: "NAME", category: Story, '
                            'fictionalDate: "2018-06-01T12:00:00"}) { id } }',
                            ['parsing time "2018-06-01T12:00:00": missing zone ("Z" or an offset such as +02:00)']),
    "an empty date": ('mutation { addStory(input: {name: "NAME", category: Story, fictionalDate: ""}) { id } }',
                      ['parsing time "": expected a date of the form YYYY-MM-DD']),
    "a date that is no date": ('mutation { addChapter(input: {storyId: "SID", title: "NAME", source: "", '
                               'fictionalDate: "tomorrow"}) { id } }',
                               ['parsing time "tomorrow": expected a date of the form YYYY-MM-DD']),
    "an edit with a bad date": ('mutation { editStory(input: {id: "SID", name: "NAME", '
                                'fictionalDate: "2018-02-30T00:00:00Z"}) { id } }',
                                ['parsing time "2018-02-30T00:00:00Z": day out of range']),
    "a tag without a name": ('mutation { addStory(input: {name: "NAME", category: Story, '
                             'tags: [{kind: Event, name: ""}]}) { id } }', ["Tag kind and name cannot be empty"]),
    "an added tag without a name": ('mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: ""}}) { id } }',
                                    ["Tag kind and name cannot be empty"]),
    "a tag already there": ('mutation { addStoryTag(input: {id: "SID", tag: {kind: Event, name: "War"}}) { id } }',
                            ["Tag already exists"]),
    "a tag not there": ('mutation { removeStoryTag(input: {id: "SID", tag: {kind: Event, name: "war"}}) { id } }',
                        ["Tag does not exist"]),
    "an unknown story": ('mutation { addChapter(input: {storyId: "S-none", title: "NAME", source: ""}) { id } }',
                         ["not found"]),
    "an unknown chapter": ('mutation { editChapter(input: {id: "SC-none", title: "NAME"}) { id } }', ["not found"]),
    "a negative limit": ("{ stories(filter: {limit: -1}) { id } }", ["Limit cannot be negative"]),
    "a bad earliest date": ('{ stories(filter: {earliestFictionalDate: "2018-03-01"}) { id } }',
                            ['parsing time "2018-03-01": expected "T" after the date']),
}


@pytest.mark.parametrize("text, expected", BAD_INPUT.values(), ids=BAD_INPUT.keys())
def test_bad_input_is_refused_with_its_own_text_and_writes_nothing(server, login, text, expected):
    _, cookie = login(["member"])
    story = add_story(server, cookie, tags=[{"kind": "Event", "name": "War"}])
    name = unique("e2e bad")
    before = server.db["story.stories"].find_one({"_id": story["id"]})
    assert wait_for_history(server, story["id"], 1), "the story's own record, stored in the background"
    history_before = changes_about(server, [story["id"]], name)
    answer = graphql(server, text.replace("SID", story["id"]).replace("NAME", name), cookie=cookie)
    assert answer["data"] is None
    assert messages(answer) == expected
    assert server.db["story.stories"].find_one({"_id": story["id"]}) == before
    assert server.db["story.stories"].count_documents({"name": name}) == 0
    assert server.db["story.chapters"].count_documents({"title": name}) == 0
    assert changes_about(server, [story["id"]], name) == history_before


@pytest.mark.parametrize("text", [
    'mutation { addStory(input: {name: "NAME", category: Poem}) { id } }',                 # unknown category
    'mutation { addStory(input: {name: "NAME", category: "Story"}) { id } }',              # a string for an enum
    'mutation { addStory(input: {name: "NAME", category: Story, tags: [{kind: "", name: "x"}]}) { id } }',
    'mutation { addStory(input: {name: "NAME", category: Story, tags: [{name: "x"}]}) { id } }',
    'mutation { addStory(input: {name: "NAME", category: Story, owner: "x"}) { id } }',    # unknown input field
    'mutation { addChapter(input: {storyId: "x", title: "NAME"}) { id } }',                # missing source
    '{ stories(filter: {category: Poem}) { id } }',
    '{ stories(filter: {limit: 2147483648}) { id } }',
])
def test_invalid_input_is_refused_by_validation(server, login, text):
    _, cookie = login(["member", "story.add", "chapter.add"])
    name = unique("e2e invalid")
    answer = graphql(server, text.replace("NAME", name), cookie=cookie)
    assert "data" not in answer
    assert answer["errors"] and all(e["message"] and "locations" in e for e in answer["errors"])
    assert server.db["story.stories"].count_documents({"name": name}) == 0


@pytest.mark.parametrize("text", ["$gt", '{"$ne": null}', "$where", "a.b$c"])
def test_user_strings_are_values_never_operators(server, login, text):
    _, cookie = login(["member", "story.add"])
    story = add_story(server, cookie, name=text, author=text, listed=True, tags=[{"kind": "Series", "name": text}])
    assert (story["name"], story["author"], story["tags"]) == (text, text, [{"kind": "Series", "name": text}])
    stored = server.db["story.stories"].find_one({"_id": story["id"]})
    assert (stored["name"], stored["author"], stored["tags"]) == (text, text, [{"kind": "Series", "name": text}])
    by_author = graphql(server, "query($t: String) { stories(filter: {author: $t}) { id } }", {"t": text})
    assert by_author == {"data": {"stories": [{"id": story["id"]}]}}
    by_tag = graphql(server, "query($t: String!) { stories(filter: {tags: [{kind: Series, name: $t}]}) { id } }",
                     {"t": text})
    assert by_tag == {"data": {"stories": [{"id": story["id"]}]}}
    by_id = graphql(server, "query($t: String!) { story(id: $t) { id } }", {"t": text})
    assert by_id["data"] == {"story": None} and messages(by_id) == ["not found"]
    assert wait_for_history(server, story["id"], 1)[0]["data"] == {"name": text, "category": "Story", "author": text}
