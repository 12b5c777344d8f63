//! The server's own schema text (root.graphql and types/*.graphql, joined as
//! the server joins them) turned into an async-graphql dynamic schema. Every
//! field reads its value from its parent's map unless a resolver below
//! serves it; root fields this peer does not serve answer an error.

use std::path::Path;
use std::sync::Arc;

use async_graphql::dataloader::DataLoader;
use async_graphql::dynamic::{
    Enum, Field, FieldFuture, FieldValue, InputObject, InputValue, Object, ResolverContext, Scalar, Schema, TypeRef,
};
use async_graphql::parser::types::{BaseType, Type, TypeDefinition, TypeKind, TypeSystemDefinition};
use async_graphql::{Error, Value};

use crate::archive::{Archive, ChannelsByName, CharactersById, Filter, Outcome, Shared};

/// The schema files' text on lines of their own, with empty argument lists
/// ("logout():") taken out, as the GraphQL grammar wants.
pub fn server_schema_text(folder: &Path) -> std::io::Result<String> {
    let mut files = vec![folder.join("root.graphql")];
    let mut types: Vec<_> = std::fs::read_dir(folder.join("types"))?
        .filter_map(|entry| entry.ok().map(|entry| entry.path()))
        .filter(|path| path.extension().is_some_and(|extension| extension == "graphql"))
        .collect();
    types.sort();
    files.extend(types);
    let mut text = String::new();
    for file in files {
        let part = std::fs::read_to_string(file)?;
        text.push_str(&part);
        if !part.ends_with('\n') {
            text.push('\n');
        }
    }
    Ok(without_empty_argument_lists(&text))
}

fn without_empty_argument_lists(text: &str) -> String {
    let mut out = String::with_capacity(text.len());
    let mut rest = text;
    while let Some(open) = rest.find('(') {
        let after = &rest[open + 1..];
        let inside = after.len() - after.trim_start().len();
        let follows_name = rest[..open].ends_with(|c: char| c.is_alphanumeric() || c == '_');
        if follows_name && after[inside..].starts_with(')') {
            out.push_str(&rest[..open]);
            rest = &after[inside + 1..];
        } else {
            out.push_str(&rest[..=open]);
            rest = after;
        }
    }
    out.push_str(rest);
    out
}

fn type_ref(ty: &Type) -> TypeRef {
    let base = match &ty.base {
        BaseType::Named(name) => TypeRef::named(name.to_string()),
        BaseType::List(item) => TypeRef::List(Box::new(type_ref(item))),
    };
    if ty.nullable {
        base
    } else {
        TypeRef::NonNull(Box::new(base))
    }
}

pub fn build(text: &str, archive: Arc<Archive>) -> Result<Schema, String> {
    let document = async_graphql::parser::parse_schema(text).map_err(|error| error.to_string())?;
    let mut builder = Schema::build("Query", Some("Mutation"), None);
    for definition in &document.definitions {
        if let TypeSystemDefinition::Type(definition) = definition {
            builder = match &definition.node.kind {
                TypeKind::Object(_) => builder.register(object(&definition.node, &archive)),
                TypeKind::InputObject(_) => builder.register(input_object(&definition.node)),
                TypeKind::Enum(_) => builder.register(enumeration(&definition.node)),
                TypeKind::Scalar => builder.register(Scalar::new(definition.node.name.node.to_string())),
                _ => return Err(format!("{}: a kind of type this peer does not build", definition.node.name.node)),
            };
        }
    }
    builder.finish().map_err(|error| error.to_string())
}

fn described<T>(with: T, description: &Option<async_graphql::Positioned<String>>, add: fn(T, String) -> T) -> T {
    match description {
        Some(text) => add(with, text.node.clone()),
        None => with,
    }
}

fn object(definition: &TypeDefinition, archive: &Arc<Archive>) -> Object {
    let TypeKind::Object(shape) = &definition.kind else { unreachable!() };
    let type_name = definition.name.node.to_string();
    let mut built = described(Object::new(&type_name), &definition.description, Object::description);
    for field in &shape.fields {
        let name = field.node.name.node.to_string();
        let resolver = resolver(&type_name, &name, archive);
        let mut made = Field::new(&name, type_ref(&field.node.ty.node), resolver);
        made = described(made, &field.node.description, Field::description);
        for argument in &field.node.arguments {
            let argument = &argument.node;
            let mut input = InputValue::new(argument.name.node.to_string(), type_ref(&argument.ty.node));
            input = described(input, &argument.description, InputValue::description);
            if let Some(default) = &argument.default_value {
                input = input.default_value(default.node.clone());
            }
            made = made.argument(input);
        }
        built = built.field(made);
    }
    built
}

fn input_object(definition: &TypeDefinition) -> InputObject {
    let TypeKind::InputObject(shape) = &definition.kind else { unreachable!() };
    let mut built =
        described(InputObject::new(definition.name.node.to_string()), &definition.description, InputObject::description);
    for field in &shape.fields {
        let field = &field.node;
        let mut input = InputValue::new(field.name.node.to_string(), type_ref(&field.ty.node));
        input = described(input, &field.description, InputValue::description);
        if let Some(default) = &field.default_value {
            input = input.default_value(default.node.clone());
        }
        built = built.field(input);
    }
    built
}

fn enumeration(definition: &TypeDefinition) -> Enum {
    let TypeKind::Enum(shape) = &definition.kind else { unreachable!() };
    let built = described(Enum::new(definition.name.node.to_string()), &definition.description, Enum::description);
    built.items(shape.values.iter().map(|value| value.node.value.node.to_string()))
}

// ---------------------------------------------------------------- resolvers

type Resolver = Box<dyn for<'a> Fn(ResolverContext<'a>) -> FieldFuture<'a> + Send + Sync>;

fn resolver(type_name: &str, field: &str, archive: &Arc<Archive>) -> Resolver {
    let archive = Arc::clone(archive);
    match (type_name, field) {
        ("Query", _) => query_field(field, archive),
        ("Mutation", _) => Box::new(|_| FieldFuture::new(async { Err::<Option<FieldValue>, _>(Error::new("this peer serves reads only")) })),
        ("Log" | "LogHeader", "channel") => Box::new(|ctx| {
            FieldFuture::new(async move {
                let name = parent_text(&ctx, "channelName");
                let found = ctx.data_unchecked::<DataLoader<ChannelsByName>>().load_one(name).await?;
                Ok(found.map(FieldValue::owned_any))
            })
        }),
        // Identifiers that name no character are left out.
        ("Log" | "LogHeader", "characters") => Box::new(|ctx| {
            FieldFuture::new(async move {
                let ids = parent_texts(&ctx, "_characterIds");
                let found = ctx.data_unchecked::<DataLoader<CharactersById>>().load_many(ids.iter().cloned()).await?;
                let shared = ids.iter().filter_map(|id| found.get(id).cloned()).map(FieldValue::owned_any);
                Ok(Some(FieldValue::list(shared)))
            })
        }),
        ("Log", "posts") => Box::new(move |ctx| {
            let archive = Arc::clone(&archive);
            FieldFuture::new(async move {
                let kinds = argument_texts(&ctx, "kinds");
                let posts = archive.posts_of(&parent_text(&ctx, "id"), &parent_text(&ctx, "shortId"), &kinds).await?;
                Ok(Some(list(posts)))
            })
        }),
        // Read only when the query selects it.
        ("Story", "chapters") => Box::new(move |ctx| {
            let archive = Arc::clone(&archive);
            FieldFuture::new(async move { Ok(Some(list(archive.chapters_of(&parent_text(&ctx, "id")).await?))) })
        }),
        _ => {
            let key = async_graphql::Name::new(field);
            Box::new(move |ctx| {
                // A null is no value: an object type's field must not go on into it.
                let value = match object_of(ctx.parent_value) {
                    Some(Value::Object(fields)) => fields.get(&key).filter(|value| **value != Value::Null).cloned(),
                    _ => None,
                };
                FieldFuture::from_value(value)
            })
        }
    }
}

fn query_field(field: &str, archive: Arc<Archive>) -> Resolver {
    macro_rules! read {
        (|$archive:ident, $ctx:ident| $body:expr) => {
            Box::new(move |$ctx: ResolverContext| {
                let $archive = Arc::clone(&archive);
                FieldFuture::new(async move { $body.map(Some) })
            })
        };
    }
    match field {
        "session" => read!(|_archive, _ctx| Outcome::Ok(FieldValue::value(Value::Object(
            [(async_graphql::Name::new("user"), Value::Null)].into_iter().collect()
        )))),
        "channel" => read!(|archive, ctx| archive.channel(&argument_text(&ctx, "name")?).await.map(FieldValue::value)),
        "channels" => read!(|archive, ctx| archive.list_channels(&filter(&ctx)).await.map(list)),
        "character" => read!(|archive, ctx| {
            let (id, nick) = (optional_text(&ctx, "id"), optional_text(&ctx, "nick"));
            archive.character(id.as_deref(), nick.as_deref()).await.map(FieldValue::value)
        }),
        "characters" => read!(|archive, ctx| archive.list_characters(&filter(&ctx)).await.map(list)),
        "log" => read!(|archive, ctx| archive.log(&argument_text(&ctx, "id")?).await.map(FieldValue::value)),
        "logs" => read!(|archive, ctx| {
            let given = filter_given(&ctx).then(|| filter(&ctx));
            archive.list_logs(given.as_ref()).await.map(list)
        }),
        "post" => read!(|archive, ctx| archive.post(&argument_text(&ctx, "id")?).await.map(FieldValue::value)),
        "posts" => read!(|archive, ctx| archive.list_posts(&argument_texts(&ctx, "ids")).await.map(list)),
        "story" => read!(|archive, ctx| archive.story(&argument_text(&ctx, "id")?).await.map(FieldValue::value)),
        "stories" => read!(|archive, ctx| archive.list_stories(&filter(&ctx)).await.map(list)),
        "chapter" => read!(|archive, ctx| archive.chapter(&argument_text(&ctx, "id")?).await.map(FieldValue::value)),
        "tags" => read!(|archive, _ctx| archive.list_tags().await.map(list)),
        "file" => read!(|archive, ctx| archive.file(&argument_text(&ctx, "id")?).await.map(FieldValue::value)),
        "files" => read!(|archive, ctx| archive.list_files(&filter(&ctx)).await.map(list)),
        _ => Box::new(|_| FieldFuture::new(async { Err::<Option<FieldValue>, _>(Error::new("this peer does not serve this field")) })),
    }
}

/// Each item handed over as it is: a list given as one value would be
/// copied item by item on its way into the objects' fields.
fn list(values: Vec<Value>) -> FieldValue<'static> {
    FieldValue::list(values.into_iter().map(FieldValue::value))
}

/// An object answered by its own value, or shared from a loader.
fn object_of<'a>(value: &'a FieldValue) -> Option<&'a Value> {
    value.as_value().or_else(|| value.downcast_ref::<Shared>().map(|shared| shared.as_ref()))
}

fn parent_field<'a>(ctx: &'a ResolverContext, key: &str) -> Option<&'a Value> {
    match object_of(ctx.parent_value) {
        Some(Value::Object(fields)) => fields.get(key),
        _ => None,
    }
}

fn parent_text(ctx: &ResolverContext, key: &str) -> String {
    match parent_field(ctx, key) {
        Some(Value::String(text)) => text.clone(),
        _ => String::new(),
    }
}

fn parent_texts(ctx: &ResolverContext, key: &str) -> Vec<String> {
    match parent_field(ctx, key) {
        Some(Value::List(items)) => items
            .iter()
            .filter_map(|item| match item {
                Value::String(text) => Some(text.clone()),
                _ => None,
            })
            .collect(),
        _ => Vec::new(),
    }
}

fn argument_text(ctx: &ResolverContext, name: &str) -> Outcome<String> {
    Ok(ctx.args.try_get(name)?.string()?.to_owned())
}

fn optional_text(ctx: &ResolverContext, name: &str) -> Option<String> {
    ctx.args.get(name).and_then(|value| value.string().ok().map(str::to_owned))
}

fn argument_texts(ctx: &ResolverContext, name: &str) -> Vec<String> {
    match ctx.args.get(name) {
        Some(value) => match value.list() {
            Ok(items) => items.iter().filter_map(|item| item.string().ok().map(str::to_owned)).collect(),
            Err(_) => Vec::new(),
        },
        None => Vec::new(),
    }
}

fn filter_given(ctx: &ResolverContext) -> bool {
    ctx.args.get("filter").is_some_and(|value| !value.is_null())
}

fn filter(ctx: &ResolverContext) -> Filter {
    match ctx.args.get("filter").map(|value| value.as_value()) {
        Some(Value::Object(fields)) => Filter::new(Some(fields)),
        _ => Filter::new(None),
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn empty_argument_lists_are_taken_out_and_others_kept() {
        for (text, expected) in [
            ("logout(): Session!", "logout: Session!"),
            ("logout( \n ): Session!", "logout: Session!"),
            ("log(id: String!): Log", "log(id: String!): Log"),
            ("# a remark (here)\n", "# a remark (here)\n"),
            ("# nothing ( )\n", "# nothing ( )\n"),
        ] {
            assert_eq!(without_empty_argument_lists(text), expected, "{text:?}");
        }
    }

    #[tokio::test]
    async fn the_servers_schema_files_build_a_schema() {
        let folder = Path::new(env!("CARGO_MANIFEST_DIR")).join("../../../../src/api/schema");
        let text = server_schema_text(&folder).expect("the schema files");
        let client = mongodb::Client::with_uri_str("mongodb://127.0.0.1:1/?directConnection=true").await.unwrap();
        let archive = Arc::new(Archive::new(&client.database("unused")));
        let schema = build(&text, archive).expect("a schema");
        let answer = schema.execute("{ __type(name: \"LogHeader\") { fields { name } } }").await;
        assert!(answer.errors.is_empty(), "{:?}", answer.errors);
        assert!(answer.data.to_string().contains("characters"), "{}", answer.data);
    }
}
