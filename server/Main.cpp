// LXServer, the message server: a service under systemd, or windowed with "/Simulate".
#include "platform/ServerHelpers.h"
#include "server/LXServerApp.h"

CLXServerApp theApp;

int main(int argc, char** argv)
{
    // The cache grows and is purged for as long as the server runs; the buffers of a burst
    // (batches, queues, arrays of new messages) must not stay with the heap after it.
    UseOwnMappingsForLargeBlocks();
    return AfxWinMain(argc, argv);
}
