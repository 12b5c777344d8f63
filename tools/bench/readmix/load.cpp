// readmix_load: the load generator of the read benchmark. Keeps --clients
// keep-alive connections busy with POSTs of GraphQL requests on "/graphql"
// for --seconds, then lets every connection finish the request it has in
// flight and stops: no request is left half-done on the server, so the
// server's CPU time and database commands measured around a run belong to the
// requests it counted and to no others.
//
// The requests come from a JSON file, {"requests": [{"weight": 15, "body":
// "{\"query\": ...}"}, ...]}; each connection picks the next one at random by
// weight (one request of weight 1 for a query alone).
//
// Usage: readmix_load --port PORT --requests FILE [--clients 1] [--seconds 5] [--threads 4] [--seed 1]
// Prints one JSON line: requests answered, errors (a failed connection or
// read, a status other than 200, an answer holding "errors"), the seconds from
// the start to the last answer, and the latency's p50, p99 and maximum in ms.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto kNoThrow = net::as_tuple(net::use_awaitable);
// Answers can be large (a log of thousands of posts); none is near this.
constexpr uint64_t kMaxAnswerBytes = 256 * 1024 * 1024;

struct Request {
  uint32_t weight = 1;
  std::string wire;  // the whole HTTP request
};

struct Options {
  uint16_t port = 0;
  std::string requests_file;
  int clients = 1;
  double seconds = 5;
  int threads = 4;
  uint64_t seed = 1;
};

struct Tally {
  std::mutex mutex;
  std::vector<uint32_t> latencies_us;
  uint64_t errors = 0;
  Clock::time_point last_answer;

  void Add(std::vector<uint32_t>& latencies, uint64_t errors_seen, Clock::time_point last) {
    std::lock_guard lock(mutex);
    latencies_us.insert(latencies_us.end(), latencies.begin(), latencies.end());
    errors += errors_seen;
    last_answer = std::max(last_answer, last);
  }
};

class Picker {
 public:
  Picker(const std::vector<Request>& requests, uint64_t seed) : requests_(requests), engine_(seed) {
    for (const Request& r : requests) total_ += r.weight;
  }
  const std::string& Next() {
    uint64_t pick = engine_() % total_;
    for (const Request& r : requests_) {
      if (pick < r.weight) return r.wire;
      pick -= r.weight;
    }
    return requests_.back().wire;
  }

 private:
  const std::vector<Request>& requests_;
  std::mt19937_64 engine_;
  uint64_t total_ = 0;
};

bool AnswerFailed(const http::response<http::string_body>& answer) {
  return answer.result() != http::status::ok || answer.body().find("\"errors\"") != std::string::npos;
}

// One keep-alive connection, sending until the deadline and then finishing
// the request in flight.
net::awaitable<void> Client(tcp::endpoint server, const std::vector<Request>& requests, uint64_t seed,
                            Clock::time_point deadline, Tally& tally) {
  auto executor = co_await net::this_coro::executor;
  Picker picker(requests, seed);
  std::vector<uint32_t> latencies;
  uint64_t errors = 0;
  Clock::time_point last = Clock::now();
  beast::flat_buffer buffer;
  std::optional<beast::tcp_stream> stream;
  while (Clock::now() < deadline) {
    if (!stream) {
      stream.emplace(executor);
      auto [failed] = co_await stream->async_connect(server, kNoThrow);
      if (failed) {
        ++errors;
        stream.reset();
        continue;
      }
      stream->socket().set_option(tcp::no_delay(true));
      buffer.clear();
    }
    const auto sent = Clock::now();
    auto [write_failed, w] = co_await net::async_write(stream->socket(), net::buffer(picker.Next()), kNoThrow);
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    beast::error_code read_failed = write_failed;
    if (!write_failed) std::tie(read_failed, std::ignore) = co_await http::async_read(*stream, buffer, parser, kNoThrow);
    last = Clock::now();
    if (read_failed) {
      ++errors;
      stream.reset();
      continue;
    }
    latencies.push_back(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(last - sent).count()));
    const auto& answer = parser.get();
    if (AnswerFailed(answer)) ++errors;
    if (!answer.keep_alive()) stream.reset();
  }
  tally.Add(latencies, errors, last);
}

std::vector<Request> ReadRequests(const Options& options) {
  std::ifstream in(options.requests_file);
  std::stringstream text;
  text << in.rdbuf();
  const boost::json::value file = boost::json::parse(text.str());
  std::vector<Request> requests;
  for (const boost::json::value& entry : file.at("requests").as_array()) {
    const std::string body(entry.at("body").as_string());
    Request request;
    request.weight = static_cast<uint32_t>(entry.at("weight").to_number<int64_t>());
    request.wire = "POST /graphql HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(options.port) +
                   "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
    requests.push_back(std::move(request));
  }
  if (requests.empty()) throw std::runtime_error("no requests in " + options.requests_file);
  return requests;
}

double Percentile(std::vector<uint32_t>& values, double share) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at] / 1000.0;
}

bool ParseCommandLine(int argc, char** argv, Options& options) {
  if (argc % 2 == 0) return false;
  try {
    for (int i = 1; i < argc; i += 2) {
      const std::string flag = argv[i], value = argv[i + 1];
      if (flag == "--port") options.port = static_cast<uint16_t>(std::stoi(value));
      else if (flag == "--requests") options.requests_file = value;
      else if (flag == "--clients") options.clients = std::max(1, std::stoi(value));
      else if (flag == "--seconds") options.seconds = std::stod(value);
      else if (flag == "--threads") options.threads = std::max(1, std::stoi(value));
      else if (flag == "--seed") options.seed = std::stoull(value);
      else return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return options.port != 0 && !options.requests_file.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseCommandLine(argc, argv, options)) {
    std::cerr << "usage: readmix_load --port PORT --requests FILE [--clients N] [--seconds S] [--threads N] [--seed N]\n";
    return 2;
  }
  std::vector<Request> requests;
  try {
    requests = ReadRequests(options);
  } catch (const std::exception& e) {
    std::cerr << "readmix_load: " << e.what() << "\n";
    return 2;
  }
  const int threads = std::min(options.threads, options.clients);
  net::io_context io(threads);
  const tcp::endpoint server(net::ip::address_v4::loopback(), options.port);
  Tally tally;
  const auto start = Clock::now();
  tally.last_answer = start;
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  for (int c = 0; c < options.clients; ++c) {
    net::co_spawn(net::make_strand(io), Client(server, requests, options.seed * 1000 + c, deadline, tally), net::detached);
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back([&io] { io.run(); });
  for (std::thread& thread : pool) thread.join();

  const double seconds = std::chrono::duration<double>(tally.last_answer - start).count();
  const size_t answered = tally.latencies_us.size();
  const double p50 = Percentile(tally.latencies_us, 0.50), p99 = Percentile(tally.latencies_us, 0.99);
  const double max = answered ? *std::max_element(tally.latencies_us.begin(), tally.latencies_us.end()) / 1000.0 : 0;
  std::cout << boost::json::serialize(boost::json::object{{"requests", answered},
                                                          {"errors", tally.errors},
                                                          {"seconds", seconds},
                                                          {"p50_ms", p50},
                                                          {"p99_ms", p99},
                                                          {"max_ms", max}})
            << std::endl;
  return 0;
}
