set targetFolderName to "Corvanta \"Quick\" \\ Notes"
set preferredAccountName to "iCloud"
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
	if exists folder targetFolderName of targetAccount then
		set targetFolder to folder targetFolderName of targetAccount
	else
		set targetFolder to make new folder at targetAccount with properties {name:targetFolderName}
	end if
	set targetFolderID to id of targetFolder
	set results to {}
	repeat with accountNote in every note of targetAccount
		set includeNote to false
		try
			set includeNote to ((id of container of accountNote) is targetFolderID)
		end try
		if includeNote then
			set end of results to {id of accountNote as text, body of accountNote as text, modification date of accountNote}
		end if
	end repeat
	return results
end tell
