/*
 * Hands the process arguments to JuvoProgram::run and returns its exit code.
 */
#include "app/client/JuvoProgram.h"

int main(int argc, char **argv)
{
    return JuvoProgram::run(argc, argv);
}
