// Writes, as one JSON document on stdout, the proxy entry the parser makes of every share link in
// a file (one a line; blank lines and lines starting with "#" are skipped) and the YAML files
// given after it read as JSON, for the configuration schema check to validate:
//   {"entries": [{"link": ..., "entry": {...}}], "configs": [{"file": ..., "config": {...}}]}
// A link the parser cannot read fails the run, so the file never stops covering what it claims.
#include "panel/links/ProxyLinkParser.h"
#include "runtime/YamlValues.h"

#include <QFile>
#include <QString>

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <exception>
#include <iostream>

using Json = nlohmann::ordered_json;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LINKS_FILE [CONFIG.yaml ...]\n", argv[0]);
        return 2;
    }
    QFile links(QString::fromLocal8Bit(argv[1]));
    if (!links.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    Json out {{"entries", Json::array()}, {"configs", Json::array()}};
    int unreadable = 0;
    while (!links.atEnd()) {
        const QString line = QString::fromUtf8(links.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const auto entry = vantrel::panel::ProxyLinkParser::parse(line);
        if (!entry) {
            std::fprintf(stderr, "the parser gives no entry for: %s\n", qPrintable(line));
            ++unreadable;
            continue;
        }
        out["entries"].push_back(Json {{"link", line.toStdString()}, {"entry", *entry}});
    }
    for (int i = 2; i < argc; ++i) {
        try {
            out["configs"].push_back(
                Json {{"file", argv[i]}, {"config", vantrel::runtime::yamlToJson(YAML::LoadFile(argv[i]))}});
        } catch (const std::exception &error) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], error.what());
            ++unreadable;
        }
    }
    std::cout << out.dump(2) << '\n';
    return unreadable == 0 ? 0 : 1;
}
