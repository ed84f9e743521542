/*
 * Hands control to the server program and returns its exit code.
 */
#include "app/server/JuvoServerProgram.h"

int main(int argc, char **argv)
{
    return JuvoServerProgram::run(argc, argv);
}
