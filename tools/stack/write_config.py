"""Prints a server configuration (config.json) for the local stack, from the env.sh variables."""
import json
import os

env = os.environ
config = {
    "space": {
        "host": env.get("TALDEX_S3_HOST", ""),
        "accessKey": env.get("TALDEX_S3_ACCESS_KEY", ""),
        "secretKey": env.get("TALDEX_S3_SECRET_KEY", ""),
        "bucket": env.get("TALDEX_S3_BUCKET", ""),
        "maxSize": int(env.get("TALDEX_S3_MAX_SIZE", str(64 * 1024 * 1024))),
        "root": env.get("TALDEX_S3_ROOT", "taldex"),
        "caBundle": env.get("TALDEX_S3_CA_FILE", ""),
    },
    "database": {
        "host": env.get("TALDEX_MONGO_HOST", "127.0.0.1"),
        "port": int(env.get("TALDEX_MONGO_PORT", "27017")),
        "db": env.get("TALDEX_MONGO_DB", "taldex"),
        "username": "",
        "password": "",
        "mechanism": "",
    },
    "wiki": {"url": env.get("TALDEX_WIKI_URL", "")},
}
print(json.dumps(config, indent=2))
