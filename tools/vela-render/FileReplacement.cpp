#include "FileReplacement.h"

namespace velarender
{

juce::File writeTarget (const juce::File& file)
{
    return file.isSymbolicLink() ? file.getLinkedTarget() : file;
}

bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& error)
{
    juce::TemporaryFile temporary (writeTarget (file), juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk() || ! stream.write (bytes.getData(), bytes.getSize()) || (stream.flush(), stream.getStatus().failed()))
        {
            error = "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

} // namespace velarender
