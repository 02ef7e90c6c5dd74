// LXServer, the message server: a service under systemd, or windowed with "/Simulate".
#include "server/LXServerApp.h"

CLXServerApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
