"""Upload of one large file through "/upload" of the server, beside a direct
PUT of the same file to the same object store, in the same run.

    source $TALDEX_STACK_DIR/env.sh
    .cache/venv/bin/python tools/bench/upload/upload_endpoint_bench.py \
        [--size-mib 1024] [--rounds 1] [--server build/release/src/cmd/taldex-graphiql/taldex-graphiql]

Each round sends the file twice: with curl straight to the store (a signed
PUT, unsigned payload over HTTPS, as the server's own client sends it), and
with curl as a multipart form to the server, which takes it in, keeps it in a
temporary file and sends it on to the same store. The server's resident
memory is sampled while the upload runs. Printed per round: the seconds and
MB/s of both, their ratio (upload / direct throughput), and the server's
resident memory before and at its peak.

The server runs on port 17000 under the lock /tmp/taldex-17000.lock, with a
database, an object-store root and a temporary folder of its own; all are
removed at the end, the stored objects too.
"""

import argparse
import datetime
import fcntl
import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pymongo

PORT = 17000
LOCK_PATH = "/tmp/taldex-17000.lock"


def env(name):
    value = os.environ.get(name, "")
    if not value:
        sys.exit(f"upload_endpoint_bench: {name} not set; source the stack's env.sh")
    return value


def s3_curl(method_args, key, extra=()):
    host, bucket = env("TALDEX_S3_HOST"), env("TALDEX_S3_BUCKET")
    command = ["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}",
               "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD",
               "--aws-sigv4", "aws:amz:us-east-1:s3",
               "--user", f"{env('TALDEX_S3_ACCESS_KEY')}:{env('TALDEX_S3_SECRET_KEY')}",
               "--cacert", env("TALDEX_S3_CA_FILE"), *method_args, *extra,
               f"https://{host}/{bucket}/{key}"]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return done.stdout.strip(), done.stderr


def make_file(path, size):
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    """Samples a process's resident memory until stopped; keeps the peak."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = resident_kib(pid)
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            self.peak = max(self.peak, resident_kib(self.pid))
            time.sleep(0.01)

    def stop(self):
        self.stopping.set()
        self.join()
        return max(self.peak, resident_kib(self.pid))


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


def start_server(binary, folder, config, tmpdir):
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)
    log = open(os.path.join(folder, "server.log"), "wb")
    process = subprocess.Popen([binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                               env={**os.environ, "TMPDIR": tmpdir})
    deadline = time.monotonic() + 60
    while not listening():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            sys.exit("upload_endpoint_bench: the server did not start; see " + os.path.join(folder, "server.log"))
        time.sleep(0.05)
    return process


def timed(command):
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return time.monotonic() - start, done


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=1)
    root_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    parser.add_argument("--server", default=os.path.join(root_dir, "build/release/src/cmd/taldex-graphiql/taldex-graphiql"))
    args = parser.parse_args()
    size = args.size_mib << 20

    stack_dir = os.environ.get("TALDEX_STACK_DIR", "/tmp/taldex-stack")
    with open(os.path.join(stack_dir, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    tag = secrets.token_hex(5)
    config["database"]["db"] = f"bench_upload_{tag}"
    config["space"]["root"] = f"bench-upload-{tag}"
    config["space"]["maxSize"] = size

    work = tempfile.mkdtemp(prefix="upload-bench-")
    tmpdir = os.path.join(work, "tmp")
    os.mkdir(tmpdir)
    data = os.path.join(work, "data.bin")
    make_file(data, size)

    mongo = pymongo.MongoClient(config["database"]["host"], int(config["database"]["port"]), directConnection=True)
    db = mongo[config["database"]["db"]]
    cookie = secrets.token_hex(32)
    db["core.users"].insert_one({"_id": "bench", "permissions": ["member", "file.upload"]})
    db["core.sessions"].insert_one({"_id": cookie, "time": datetime.datetime.now(datetime.timezone.utc),
                                    "userId": "bench"})

    lock = open(LOCK_PATH, "a+")
    fcntl.flock(lock, fcntl.LOCK_EX)
    server = start_server(os.path.abspath(args.server), work, config, tmpdir)
    stored = []
    try:
        for round_number in range(1, args.rounds + 1):
            direct_key = f"{config['space']['root']}/direct-{round_number}.bin"
            start = time.monotonic()
            status, error = s3_curl(["-T", data], direct_key)
            direct = time.monotonic() - start
            if status != "200":
                sys.exit(f"upload_endpoint_bench: direct PUT answered {status}: {error}")
            stored.append(direct_key)

            before = resident_kib(server.pid)
            sampler = Sampler(server.pid)
            sampler.start()
            upload, done = timed(["curl", "-sS", "-w", "\n%{http_code}", "-b", f"orvane_session={cookie}",
                                  "-F", f"file=@{data};type=image/png", f"http://127.0.0.1:{PORT}/upload"])
            peak = sampler.stop()
            answer, _, status = done.stdout.rpartition("\n")
            if status != "200":
                sys.exit(f"upload_endpoint_bench: upload answered {status}: {answer} {done.stderr}")
            record = json.loads(answer)
            if record["size"] != size:
                sys.exit(f"upload_endpoint_bench: stored {record['size']} bytes of {size}")
            stored.append(f"{config['space']['root']}/files/{record['id']}")

            mb = size / 1e6
            print(f"round={round_number} bytes={size} "
                  f"direct_seconds={direct:.3f} direct_mb_s={mb / direct:.1f} "
                  f"upload_seconds={upload:.3f} upload_mb_s={mb / upload:.1f} ratio={direct / upload:.3f} "
                  f"server_rss_before_mib={before / 1024:.1f} server_rss_peak_mib={peak / 1024:.1f} "
                  f"server_rss_growth_mib={(peak - before) / 1024:.1f}", flush=True)
    finally:
        server.kill()
        server.wait()
        lock.close()
        for key in stored:
            s3_curl(["-X", "DELETE"], key)
        mongo.drop_database(config["database"]["db"])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
