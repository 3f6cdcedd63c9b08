#pragma once
// Reading stubs that are already in a document's library: the imports a
// project was saved in the middle of, and the failed ones the user retries.

#include <QList>

#include <memory>

class VQAsset;
class VQDocument;

// Phase two and the completion of one import, on the document's import
// queue, for stubs the library already holds (nothing is inserted).
void VQReadStubs(VQDocument &doc, const QList<std::shared_ptr<VQAsset>> &stubs);
// Reads again the files of failed imports, shown as loading meanwhile;
// other assets are left alone.
void VQRetryImports(VQDocument &doc, const QList<std::shared_ptr<VQAsset>> &assets);
