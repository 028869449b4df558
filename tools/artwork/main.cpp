// Draws the program's pictures into the folder named on the command line: the About box's
// eight frames (frame1.bmp .. frame8.bmp) and logo strip (logo.bmp), and the program's
// icon as a Windows icon (pvd.ico) and as PNG at 32 pixels (pvd_32.png) and, enlarged pixel
// for pixel, at 48, 64, 128 and 256 (pvd_48.png ..) for desktop icon themes.

#include "pictures.h"
#include "windows_bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
// earlier file of that name as it was.
bool save(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    QSaveFile file(folder.filePath(name));
    // Empty bytes are how png() reports an encoder failure, so they are refused before a file is
    // opened.
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "pvd_artwork: could not encode %s\n", qPrintable(file.fileName()));
        return false;
    }
    // The order matters: a failed open or a short write skips commit, and the destructor then
    // discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "pvd_artwork: cannot write %s: %s\n", qPrintable(file.fileName()),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Makes a deep copy, so the vector may be a temporary that dies after the call.
QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray png(const artwork::IndexedImage& image)
{
    QImage picture(image.width, image.height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const artwork::Rgb& colour : image.palette)
        colours.append(qRgb(colour.red, colour.green, colour.blue));
    // With Format_Indexed8, setPixel takes an index into this table and not a colour, so the table
    // must be in place before the pixels.
    picture.setColorTable(colours);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            picture.setPixel(x, y, image.at(x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may leave part of a PNG in the buffer; clearing it gives save() its failure
    // signal.
    if (!picture.save(&buffer, "PNG"))
        bytes.clear();
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: pvd_artwork OUTPUT_FOLDER\n", stderr);
        return EXIT_FAILURE;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Making "." creates the folder itself with its missing parents, and succeeds if it already
    // exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "pvd_artwork: cannot make the folder %s\n", argv[1]);
        return EXIT_FAILURE;
    }

    // &= does not short-circuit, so after one failure the remaining pictures are still written,
    // and the exit code reports the failure at the end.
    bool saved = true;
    const artwork::Mask text = artwork::frameTextMask(PVD_VERSION);
    for (int f = 1; f <= artwork::frameCount; ++f)
        saved &= save(folder, QStringLiteral("frame%1.bmp").arg(f),
                      bytesOf(artwork::encodeBitmap(artwork::frame(f, text), artwork::Compression::Rle4)));
    saved &= save(folder, QStringLiteral("logo.bmp"),
                  bytesOf(artwork::encodeBitmap(artwork::logo(), artwork::Compression::None)));

    const artwork::IndexedImage icon = artwork::icon();
    saved &= save(folder, QStringLiteral("pvd.ico"), bytesOf(artwork::encodeIcon(icon)));
    // At 32 the scaling maps each pixel to itself.
    for (int size : {32, 48, 64, 128, 256})
        saved &= save(folder, QStringLiteral("pvd_%1.png").arg(size), png(artwork::scaledNearest(icon, size)));
    return saved ? EXIT_SUCCESS : EXIT_FAILURE;
}
