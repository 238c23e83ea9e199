set targetFolderName to "Corvanta \"Quick\" \\ Notes"
set preferredAccountName to "iCloud"
set deleteIDs to {"x-coredata://note/p1", "id \"2\""}
set deleteTexts to {"old" & return & "text", "tab here \\ there"}
tell application "Notes"
	activate
	delay 0.2
	set targetAccount to missing value
	repeat with candidateAccount in accounts
		if (name of candidateAccount as text) contains preferredAccountName then
			set targetAccount to contents of candidateAccount
			exit repeat
		end if
	end repeat
	if targetAccount is missing value then set targetAccount to first account
	if not (exists folder targetFolderName of targetAccount) then return 0
	set targetFolder to folder targetFolderName of targetAccount
	set doomedNotes to {}
	repeat with folderNote in every note of targetFolder
		set noteID to id of folderNote as text
		set noteBody to body of folderNote as text
		if deleteIDs contains {noteID} or deleteTexts contains {noteBody} then
			set end of doomedNotes to contents of folderNote
		end if
	end repeat
	repeat with doomedNote in doomedNotes
		delete doomedNote
	end repeat
	return count of doomedNotes
end tell
