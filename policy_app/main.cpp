/*
 * Program entry; everything happens in runSentrel, whose result is the exit code.
 */
#include "policy_app/startup/sentrelmain.h"

int main(int argc, char* argv[])
{
    return nimbar::security::runSentrel(argc, argv);
}
