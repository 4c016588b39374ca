// Makes the master database of a test run in the folder given (see TestEnv::createDatabase).
#include "testenv.h"

#include <cstdio>
#include <exception>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vellora_test_master FOLDER\n", stderr);
        return 2;
    }
    try {
        vellora::test::makeMasterDatabase(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the master database could not be made: %s\n", e.what());
        return 1;
    }
    return 0;
}
