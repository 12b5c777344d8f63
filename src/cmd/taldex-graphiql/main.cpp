// taldex-graphiql: the archive server. Takes no arguments; reads its
// configuration file and serves HTTP on port 17000 until it is ended.
#include "startup.h"

int main() { taldex::server::Run(); }
