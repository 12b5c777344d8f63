//! The Rust comparison peer of the read benchmark: the archive's read API as
//! a Rust server would usually serve it for speed, with async-graphql 7 (a
//! dynamic schema from the server's own schema text), its dataloader (fresh
//! loaders per request for channels by name and characters by ID, batches on
//! the request's own task without a timer delay), the official MongoDB
//! driver, tokio and axum. Keep-alive, no per-request logging.
//!
//! Settings (environment):
//!   PEER_MONGO_URI  the database server, e.g. mongodb://127.0.0.1:27017/?directConnection=true
//!   PEER_DB         the database name
//!   PEER_PORT       the port on 127.0.0.1 (0: any free one)
//!   PEER_SCHEMA     the schema folder (default: the repository's src/api/schema)
//! Prints "PORT <port>" on standard output once it serves; stops on SIGTERM or
//! when standard input closes.

mod archive;
mod batches;
mod schema;

use std::path::PathBuf;
use std::sync::Arc;
use std::time::Duration;

use async_graphql::dataloader::DataLoader;
use axum::body::Bytes;
use axum::extract::{DefaultBodyLimit, State};
use axum::http::{header, StatusCode};
use axum::response::{IntoResponse, Response};
use axum::routing::any;
use axum::Router;
use tokio::io::{AsyncReadExt, AsyncWriteExt};

use archive::{Archive, ChannelsByName, CharactersById};
use batches::Batches;

// Rust servers tuned for speed swap glibc's allocator, whose per-thread
// arenas contend under tokio's work stealing, for mimalloc.
#[global_allocator]
static ALLOCATOR: mimalloc::MiMalloc = mimalloc::MiMalloc;

// As the server's HTTP layer: a larger body is refused with 413.
const MAX_BODY_BYTES: usize = 8 * 1024 * 1024;

struct App {
    schema: async_graphql::dynamic::Schema,
    archive: Arc<Archive>,
}

fn text_answer(status: StatusCode, text: String) -> Response {
    (status, [(header::CONTENT_TYPE, "text/plain; charset=utf-8")], text).into_response()
}

async fn graphql(State(app): State<Arc<App>>, body: Bytes) -> Response {
    let request: async_graphql::Request = match serde_json::from_slice(&body) {
        Ok(request) => request,
        Err(error) => return text_answer(StatusCode::BAD_REQUEST, format!("{error}\n")),
    };
    let batches = Arc::new(Batches::default());
    let request = request
        .data(DataLoader::new(ChannelsByName(Arc::clone(&app.archive)), batches.spawner()).delay(Duration::ZERO))
        .data(DataLoader::new(CharactersById(Arc::clone(&app.archive)), batches.spawner()).delay(Duration::ZERO));
    let response = batches.drive(app.schema.execute(request)).await;
    match serde_json::to_vec(&response) {
        Ok(json) => ([(header::CONTENT_TYPE, "application/json")], json).into_response(),
        Err(error) => text_answer(StatusCode::INTERNAL_SERVER_ERROR, format!("{error}\n")),
    }
}

async fn not_found() -> Response {
    text_answer(StatusCode::NOT_FOUND, "404 page not found\n".to_owned())
}

fn setting(name: &str) -> Result<String, String> {
    std::env::var(name).map_err(|_| "PEER_MONGO_URI and PEER_DB are required".to_owned())
}

/// Ends when standard input closes or SIGTERM comes.
async fn stop_signal() {
    let stdin_closed = async {
        let mut stdin = tokio::io::stdin();
        let mut sink = [0u8; 256];
        while matches!(stdin.read(&mut sink).await, Ok(n) if n > 0) {}
    };
    let mut terminate = tokio::signal::unix::signal(tokio::signal::unix::SignalKind::terminate())
        .expect("a SIGTERM handler");
    tokio::select! {
        _ = stdin_closed => {}
        _ = terminate.recv() => {}
    }
}

async fn run() -> Result<(), String> {
    let uri = setting("PEER_MONGO_URI")?;
    let database = setting("PEER_DB")?;
    let folder = match std::env::var("PEER_SCHEMA") {
        Ok(folder) => PathBuf::from(folder),
        Err(_) => PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../../../src/api/schema"),
    };
    let text = schema::server_schema_text(&folder).map_err(|error| format!("{}: {error}", folder.display()))?;
    let client = mongodb::Client::with_uri_str(&uri).await.map_err(|error| error.to_string())?;
    let archive = Arc::new(Archive::new(&client.database(&database)));
    let schema = schema::build(&text, Arc::clone(&archive))?;
    let app = Arc::new(App { schema, archive });

    let router = Router::new()
        .route("/graphql", any(graphql))
        .fallback(not_found)
        .layer(DefaultBodyLimit::max(MAX_BODY_BYTES))
        .with_state(app);
    let port: u16 = std::env::var("PEER_PORT").ok().and_then(|port| port.parse().ok()).unwrap_or(0);
    let listener = tokio::net::TcpListener::bind(("127.0.0.1", port)).await.map_err(|error| error.to_string())?;
    let bound = listener.local_addr().map_err(|error| error.to_string())?.port();
    let mut stdout = tokio::io::stdout();
    stdout.write_all(format!("PORT {bound}\n").as_bytes()).await.map_err(|error| error.to_string())?;
    stdout.flush().await.map_err(|error| error.to_string())?;
    axum::serve(listener, router).with_graceful_shutdown(stop_signal()).await.map_err(|error| error.to_string())?;
    client.shutdown().await;
    Ok(())
}

#[tokio::main]
async fn main() {
    if let Err(error) = run().await {
        eprintln!("peer: {error}");
        std::process::exit(1);
    }
}
