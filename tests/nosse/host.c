/* A host built for a processor without SSE2, to run under an emulated one:
 * it loads the module, starts it and activates both servers as the real
 * host would, and prints what it was told.  Exit 0 when each activation
 * returned 2 after one message; the module must execute no SSE2
 * instruction on the way. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "host/module.h"
#include "host/services.h"

static int messages;

static void error(const char *first, const char *second) {
    printf("message: %s / %s\n", first, second);
    ++messages;
}

static MessageService message_service = {0, error};
static void *fake_items[2];

static void *lookup(const char *name, int use) {
    (void)use;
    if (strcmp(name, SERVICE_MESSAGES) == 0)
        return &message_service;
    return fake_items; /* whatever else: a record the module must not use */
}

int main(int argc, char **argv) {
    setvbuf(stdout, 0, _IONBF, 0);
    if (argc != 2) {
        fprintf(stderr, "usage: nosse-host MODULE\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "nosse-host: %s\n", dlerror());
        return 3;
    }
    const ModuleRecord *record = (const ModuleRecord *)dlsym(library, MODULE_SYMBOL);
    if (!record) {
        fprintf(stderr, "nosse-host: no %s\n", MODULE_SYMBOL);
        return 3;
    }
    printf("startup: %p\n", record->startup());
    int refused = 0;
    for (const ServerRecord *s = record->servers; s->class_name; ++s) {
        char local[256] = {0}; /* an operation table or an instance */
        const int before = messages;
        const int result = s->activate(1, lookup, local, 0);
        printf("%s: %d\n", s->class_name, result);
        refused += result == ACTIVATE_NO_SERVICE && messages == before + 1;
    }
    record->shutdown();
    dlclose(library);
    return refused == 2 ? 0 : 1;
}
