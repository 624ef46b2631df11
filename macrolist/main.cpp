// macrolist: writes the macro listing NAME.kbl beside each key macro file NAME given.
// Every argument is a file name; the exit status is 0 whatever happens.

#include "macrolist/driver.h"
#include "platform/process.h"

int main(int argc, char* argv[])
{
    start_batch();
    for_each_file_name(argc, argv, take_argument);
    return 0;
}
