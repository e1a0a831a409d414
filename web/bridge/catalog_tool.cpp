// The core's catalog for the page's build and its tests, run under Node. Without arguments it
// prints every language and text as JSON (PageCatalogs), which the build embeds into the page, so
// that the page has its texts at once instead of asking the worker for them. With a name, a
// language and arguments it prints that message as the core words it (PageMessage), which the
// tests hold the page's own filling-in of placeholders against.
#include <cstdio>
#include <optional>
#include <string>

#include "web/bridge/page_messages.h"

int main(int argumentCount, char** arguments) {
    std::optional<std::string> text;
    if (argumentCount <= 1) {
        text = veilscript::web::PageCatalogs();
    } else {
        std::string request;
        for (int index = 1; index < argumentCount; ++index) {
            if (index > 1) request.push_back('\0');
            request.append(arguments[index]);
        }
        text = veilscript::web::PageMessage(request);
    }
    if (!text) {
        std::fputs("unknown message or language\n", stderr);
        return 1;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
