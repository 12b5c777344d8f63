package taldex.stack;

import de.bwaldvogel.mongo.MongoServer;
import de.bwaldvogel.mongo.backend.memory.MemoryBackend;

/** Serves an in-memory MongoDB stand-in on 127.0.0.1 until the process is ended. */
public final class Main {
  private Main() {}

  public static void main(String[] args) throws InterruptedException {
    String port = System.getenv().getOrDefault("TALDEX_MONGO_PORT", "27117");
    MongoServer server = new MongoServer(new MemoryBackend());
    server.bind("127.0.0.1", Integer.parseInt(port));
    Runtime.getRuntime().addShutdownHook(new Thread(server::shutdownNow));
    System.out.println("mongo stand-in listening on 127.0.0.1:" + port);
    Thread.currentThread().join();
  }
}
