/*
 * Passes the command line to the session, whose result becomes the exit status.
 */
#include "terminal/session.hpp"

int main(int argc, char** argv) {
    return divanel::terminal::run(argc, argv);
}
